// SPDX-License-Identifier: Zlib
// Reading pinlink's pieces by the one reading of quotation marks, in the ANSI
// code page (frame/quote_read.h holds the reading).
#include "frame/quote_read.h"

using quote_read::Read;
using quote_read::Trailing;

uint32_t TrailingBackslashes(const char* from, const char* end) {
  return Trailing<true>(from, end);
}

bool GroupLeftOpen(Text text, bool open) {
  const char* p = text.bytes;
  Sink none = {nullptr, 0, 0};
  return Read<false>(&p, text.bytes + text.length, Reading::kStandard, none, open);
}

void ReadPiece(Text text, Reading reading, Sink& sink) {
  const char* p = text.bytes;
  Read<false>(&p, text.bytes + text.length, reading, sink, false);
}
