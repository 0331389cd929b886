// SPDX-License-Identifier: Zlib
// The reading of quotation marks itself, for the two files that instantiate
// it: quotes.cpp for pinlink's pieces (the ANSI code page), arguments.cpp for
// the tool's command line (UTF-8). Each program links only its own.
#ifndef FRAME_QUOTE_READ_H
#define FRAME_QUOTE_READ_H

#include "frame/quotes.h"
#include "platform/api.h"
#include "platform/copy.h"

#include <string.h>

namespace quote_read {

const char kQuote = '"';
const char kBackslash = '\\';

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Passes over what the sink still skips, then copies what room it has left;
// the rest of a long piece is only counted away.
inline void Put(Sink& sink, const char* bytes, uint32_t length) {
  const uint32_t skipped = length < sink.skip ? length : sink.skip;
  sink.skip -= skipped;
  length -= skipped;
  const uint32_t copied = length < sink.room ? length : sink.room;
  if (copied > 0) sink.out = CopyBytes(sink.out, bytes + skipped, copied);
  sink.room -= copied;
}

template <bool kCodePage> bool IsLead(unsigned char byte) {
  if constexpr (kCodePage) return IsDBCSLeadByte(byte) != 0;
  return false;
}

// The backslashes that end from..end, by the code page's characters or by
// bytes: one instance for each, so that the tool, which reads UTF-8, does not
// import the code page's test.
template <bool kCodePage> uint32_t Trailing(const char* from, const char* end) {
  uint32_t run = 0;
  if (from == end || end[-1] != kBackslash) return 0;
  while (from < end) {
    const unsigned char byte = static_cast<unsigned char>(*from++);
    if (IsLead<kCodePage>(byte) && from < end) {
      from++;
      run = 0;
    } else {
      run = byte == kBackslash ? run + 1 : 0;
    }
  }
  return run;
}

// The next quotation mark, and for an argument outside a group the next blank
// or tab, or end.
inline const char* NextStop(const char* p, const char* end, bool blanksToo) {
  if (!blanksToo) {
    const void* quote = memchr(p, kQuote, static_cast<size_t>(end - p));
    return quote != nullptr ? static_cast<const char*>(quote) : end;
  }
  while (p < end && *p != kQuote && !IsBlank(*p))
    p++;
  return p;
}

// Reads from *at, inside a group when group is set, and returns whether a
// group is open where it stopped. An argument (kArgument, of the tool's UTF-8
// command line) stops at a blank or tab outside a group and keeps its literal
// marks; a piece (of pinlink's request, in the ANSI code page) is read to its
// end with every mark dropped. One instance for each, so that each program
// links only its own.
template <bool kArgument>
bool Read(const char** at, const char* end, Reading reading, Sink& sink, bool group) {
  const bool standard = reading == Reading::kStandard;
  const char* p = *at;
  while (p < end && !(kArgument && !group && IsBlank(*p))) {
    const char* stop = NextStop(p, end, kArgument && !group);
    const uint32_t run = static_cast<uint32_t>(stop - p);
    if (stop == end || *stop != kQuote) {
      Put(sink, p, run);
      p = stop;
      continue;
    }
    // The backslashes before the mark are the run's last bytes: of them stay
    // half, and one more where the mark ends a folder's path.
    const uint32_t backslashes = Trailing<!kArgument>(p, stop);
    Put(sink, p, run - backslashes + (backslashes + (standard ? 0 : 1)) / 2);
    p = stop + 1;
    bool literal = standard && backslashes % 2 == 1;
    if (!literal && standard && group && p < end && *p == kQuote) {
      // "" inside a group: one literal mark, and the group ends.
      literal = true;
      group = false;
      p++;
    } else if (!literal) {
      group = !group;
    }
    if (kArgument && literal) Put(sink, stop, 1);
  }
  *at = p;
  return group;
}

} // namespace quote_read

#endif
