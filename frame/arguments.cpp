// SPDX-License-Identifier: Zlib
// Reading the tool's command line into arguments by the one reading of
// quotation marks, byte by byte in UTF-8 (frame/quote_read.h holds the reading).
#include "frame/quote_read.h"

namespace {

using quote_read::IsBlank;
using quote_read::Put;
using quote_read::Read;

// Reads the tail into arguments by the reading; *open says whether the last
// one ends inside a group.
int Split(Text tail, Reading reading, Sink& sink, char** args, int most, bool* open) {
  const char* p = tail.bytes;
  const char* const end = tail.bytes + tail.length;
  int count = 0;
  *open = false;
  for (;;) {
    while (p < end && IsBlank(*p))
      p++;
    if (p == end) return count;
    if (count == most) return -1;
    args[count++] = sink.out;
    *open = Read<true>(&p, end, reading, sink, false);
    Put(sink, "", 1);
  }
}

} // namespace

int ReadArguments(Text tail, char* out, char** args, int most) {
  // Measured first by the standard rules, with nothing written.
  Sink none = {out, 0, 0};
  bool open = false;
  if (Split(tail, Reading::kStandard, none, args, most, &open) < 0) return -1;
  Sink sink = {out, 0, UINT32_MAX};
  return Split(tail, open ? Reading::kFolderEnds : Reading::kStandard, sink, args, most, &open);
}
