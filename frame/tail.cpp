// SPDX-License-Identifier: Zlib
// Cutting the command tail from the command line, and the show state.
#include "frame/tail.h"

namespace {

const char kBlank = 0x20;
const char kQuote = 0x22;

const char* SkipBlanks(const char* p) {
  while (*p == kBlank)
    p++;
  return p;
}

} // namespace

const char* CutCommandTail(const char* line) {
  const char* p = line;
  if (*p == kQuote) {
    // A quoted program name runs to the next quotation mark, whatever lies
    // between; without one there is no tail.
    p++;
    while (*p != kQuote) {
      if (*p == 0) return p;
      p++;
    }
    return SkipBlanks(p + 1);
  }
  // An unquoted name is its first byte, whatever it is (a blank there makes an
  // empty name), and every further byte above 0x20. A tab that ends it is not
  // skipped: only blanks are.
  if (*p != kBlank && *p != 0) p++;
  while (static_cast<unsigned char>(*p) > 0x20)
    p++;
  return SkipBlanks(p);
}

uint32_t ShowStateOf(const STARTUPINFOA& info) {
  if (info.dwFlags & STARTF_USESHOWWINDOW) return info.wShowWindow;
  return SW_SHOWDEFAULT;
}
