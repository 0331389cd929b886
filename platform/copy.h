// SPDX-License-Identifier: Zlib
// Copying bytes without a C library: the one copier of the programs and of
// the POSIX layer, for copies whose length grows with a request.
#ifndef PLATFORM_COPY_H
#define PLATFORM_COPY_H

#include <stddef.h>

// Copies length bytes from bytes to out, which do not overlap, and returns the
// position behind them. Two machine words go at a time (sixteen bytes
// natively, eight in the 32-bit Windows programs), and the rest as one more
// such step that ends at the last byte, copying again some bytes already
// copied; a copy shorter than that takes two overlapping moves of eight or
// four bytes, or single bytes below four. So every copy is a few plain moves,
// with no call into a C library, which the Windows programs do not link.
// Natively it also beats the C library's memcpy on a long text, which moves it
// with rep movsb, one counted instruction for each byte.
inline char* CopyBytes(char* out, const char* bytes, size_t length) {
  const size_t wide = 2 * sizeof(void*);
  if (length >= wide) {
    for (size_t i = 0; i + wide <= length; i += wide)
      __builtin_memcpy(out + i, bytes + i, wide);
    __builtin_memcpy(out + length - wide, bytes + length - wide, wide);
  } else if (length >= 8) {
    // Natively only: where a word is four bytes, wide is eight already.
    __builtin_memcpy(out, bytes, 8);
    __builtin_memcpy(out + length - 8, bytes + length - 8, 8);
  } else if (length >= 4) {
    __builtin_memcpy(out, bytes, 4);
    __builtin_memcpy(out + length - 4, bytes + length - 4, 4);
  } else {
    for (size_t i = 0; i < length; i++)
      out[i] = bytes[i];
  }
  return out + length;
}

#endif
