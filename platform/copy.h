// SPDX-License-Identifier: Zlib
// Copying bytes without a C library: the one copier of the programs and of
// the POSIX layer, for copies whose length grows with a request.
#ifndef PLATFORM_COPY_H
#define PLATFORM_COPY_H

#include <stddef.h>

// Copies length bytes from bytes to out and returns the position behind them.
// Two machine words go at a time (sixteen bytes natively, eight in the 32-bit
// Windows programs), then natively eight more when that many are left, then
// single bytes: a copy of a constant size becomes plain moves, with no call
// into a C library, which the Windows programs do not link. Natively it also
// beats the C library's memcpy on a long text, which moves it with rep movsb,
// one counted instruction for each byte.
inline char* CopyBytes(char* out, const char* bytes, size_t length) {
  const size_t wide = 2 * sizeof(void*);
  size_t i = 0;
  for (; i + wide <= length; i += wide)
    __builtin_memcpy(out + i, bytes + i, wide);
  // Where a word is four bytes, fewer than eight are left here already, and
  // this step drops out.
  if (i + 8 <= length) {
    __builtin_memcpy(out + i, bytes + i, 8);
    i += 8;
  }
  for (; i < length; i++)
    out[i] = bytes[i];
  return out + length;
}

#endif
