// SPDX-License-Identifier: Zlib
// Fuzz target: the cut of the command tail from any command line.
//
// The input up to its first zero byte is the command line (the system hands it
// over zero-terminated). The cut must point into the line, at the latest at its
// terminating zero, so that the tail is always a suffix of it; it must never
// begin with a blank; it must leave the line unchanged; and it must agree with
// a second, index-based model of the rule below, written apart from the frame's
// pointer-walking one.
#include "frame/tail.h"
#include "tests/fuzz/check.h"

#include <cstring>

namespace {

// The index in b[0..n-1] where the tail begins.
size_t ModelCut(const unsigned char* b, size_t n) {
  if (n == 0) return 0;
  size_t i = 0;
  if (b[0] == 0x22) {
    // Quoted name: up to the next quotation mark; without one, no tail.
    size_t close = 1;
    while (close < n && b[close] != 0x22)
      close++;
    if (close == n) return n;
    i = close + 1;
  } else if (b[0] != 0x20) {
    // Unquoted name: its first byte, then every byte above 0x20.
    i = 1;
    while (i < n && b[i] > 0x20)
      i++;
  }
  // A blank in first place makes an empty name; in every case the blanks
  // behind the name, and only bytes 0x20, are skipped.
  while (i < n && b[i] == 0x20)
    i++;
  return i;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input and a zero, so that a read past it is caught.
  char* line = new char[size + 1];
  std::memcpy(line, data, size);
  line[size] = 0;
  size_t n = std::strlen(line);

  const char* cut = CutCommandTail(line);
  FUZZ_CHECK(cut >= line && cut <= line + n);
  size_t at = static_cast<size_t>(cut - line);
  FUZZ_CHECK(at == ModelCut(reinterpret_cast<const unsigned char*>(line), n));
  FUZZ_CHECK(at == n || line[at] != 0x20);
  FUZZ_CHECK(std::memcmp(line, data, size) == 0);
  // A line that holds no blank and no quotation mark ends in the program name.
  if (n > 0 && std::memchr(line, 0x20, n) == nullptr && line[0] != 0x22) {
    bool control = false;
    for (size_t i = 1; i < n; i++)
      control = control || static_cast<unsigned char>(line[i]) <= 0x20;
    if (!control) FUZZ_CHECK(at == n);
  }
  delete[] line;
  return 0;
}
