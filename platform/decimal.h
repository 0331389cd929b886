// SPDX-License-Identifier: Zlib
// Writing a number in decimal without a C library: the one number writer of
// the POSIX layer and of the test fixtures, on both builds.
#ifndef PLATFORM_DECIMAL_H
#define PLATFORM_DECIMAL_H

#include <stddef.h>

// Writes the number in decimal at out, without a zero behind it, and returns
// the position behind it: at most 20 bytes (10 where a long has 32 bits). Texts are built so instead of
// with printf, which is slow to set up and which the Windows programs do not
// link.
inline char* PutDecimal(char* out, unsigned long value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0)
    *out++ = digits[--n];
  return out;
}

#endif
