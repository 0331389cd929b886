// SPDX-License-Identifier: Zlib
// Copying bytes without a C library.
#ifndef LAUNCHER_COPY_H
#define LAUNCHER_COPY_H

#include <stdint.h>

// Copies length bytes from bytes to out and returns the position behind them.
// Eight bytes go at a time: a copy of a constant size becomes plain moves, with
// no call into a C library, which the Windows programs do not link.
inline char* CopyBytes(char* out, const char* bytes, uint32_t length) {
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8)
    __builtin_memcpy(out + i, bytes + i, 8);
  for (; i < length; i++)
    out[i] = bytes[i];
  return out + length;
}

#endif
