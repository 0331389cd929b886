// SPDX-License-Identifier: Zlib
// Copying bytes, through the C library's memcpy.
#ifndef LAUNCHER_COPY_H
#define LAUNCHER_COPY_H

#include <stdint.h>
#include <string.h>

// Copies length bytes from bytes to out and returns the position behind them.
// Natively the C library's copy moves many bytes at a time; the Windows
// programs, which link no C library, get memcpy from the platform layer.
inline char* CopyBytes(char* out, const char* bytes, uint32_t length) {
  memcpy(out, bytes, length);
  return out + length;
}

#endif
