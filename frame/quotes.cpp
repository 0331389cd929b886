// SPDX-License-Identifier: Zlib
// Reading quotation marks and the backslashes before them, as frame/quotes.h says.
#include "frame/quotes.h"

#include "platform/copy.h"

namespace {

const char kQuote = '"';
const char kBackslash = '\\';

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The next quotation mark, and for an argument outside a group the next blank
// or tab, or end.
const char* NextStop(const char* p, const char* end, bool blanksToo) {
  if (!blanksToo) {
    const void* quote = memchr(p, kQuote, static_cast<size_t>(end - p));
    return quote != nullptr ? static_cast<const char*>(quote) : end;
  }
  while (p < end && *p != kQuote && !IsBlank(*p))
    p++;
  return p;
}

void Put(Sink& sink, const char* bytes, uint32_t length) {
  const uint32_t skipped = length < sink.skip ? length : sink.skip;
  sink.skip -= skipped;
  length -= skipped;
  if (length > sink.room) length = sink.room;
  if (length == 0) return;
  sink.room -= length;
  sink.out = CopyBytes(sink.out, bytes + skipped, length);
}

// Reads from *at, inside a group when group is set; returns whether a group is
// open where it stopped.
bool Read(const char** at, const char* end, const QuoteRules& rules, Sink& sink, bool group) {
  const bool standard = rules.reading == Reading::kStandard;
  const char* p = *at;
  while (p < end && !(rules.argument && !group && IsBlank(*p))) {
    const char* stop = NextStop(p, end, rules.argument && !group);
    const uint32_t run = static_cast<uint32_t>(stop - p);
    if (stop == end || *stop != kQuote) {
      Put(sink, p, run);
      p = stop;
      continue;
    }
    // The backslashes before the mark are the run's last bytes: of them
    // stay half, and one more where the mark ends a folder's path.
    const uint32_t backslashes = TrailingBackslashes(p, stop, rules.lead);
    const uint32_t kept = standard ? backslashes / 2 : (backslashes + 1) / 2;
    Put(sink, p, run - backslashes + kept);
    p = stop + 1;
    bool literal = standard && backslashes % 2 == 1;
    if (!literal && standard && group && p < end && *p == kQuote) {
      literal = true;
      group = false;
      p++;
    } else if (!literal) {
      group = !group;
    }
    if (literal && rules.argument) Put(sink, stop, 1);
  }
  *at = p;
  return group;
}

} // namespace

uint32_t TrailingBackslashes(const char* from, const char* end, LeadByteTest lead) {
  uint32_t run = 0;
  if (from == end || end[-1] != kBackslash) return 0;
  while (from < end) {
    const unsigned char byte = static_cast<unsigned char>(*from++);
    if (lead != nullptr && lead(byte) && from < end) {
      from++;
      run = 0;
    } else {
      run = byte == kBackslash ? run + 1 : 0;
    }
  }
  return run;
}

bool GroupLeftOpen(Text text, LeadByteTest lead, bool open) {
  const char* p = text.bytes;
  Sink none = {nullptr, 0, 0};
  const QuoteRules standard = {Reading::kStandard, lead, false};
  return Read(&p, text.bytes + text.length, standard, none, open);
}

void ReadQuoted(const char** at, const char* end, const QuoteRules& rules, Sink& sink) {
  Read(at, end, rules, sink, false);
}

int ReadArguments(Text tail, LeadByteTest lead, char* out, char** args, int most) {
  const Reading reading =
      GroupLeftOpen(tail, lead, false) ? Reading::kFolderEnds : Reading::kStandard;
  const QuoteRules rules = {reading, lead, true};
  const char* p = tail.bytes;
  const char* const end = tail.bytes + tail.length;
  int count = 0;
  for (;;) {
    while (p < end && IsBlank(*p))
      p++;
    if (p == end) return count;
    if (count == most) return -1;
    args[count++] = out;
    Sink sink = {out, 0, UINT32_MAX};
    ReadQuoted(&p, end, rules, sink);
    out = sink.out;
    *out++ = 0;
  }
}
