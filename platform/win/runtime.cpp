// SPDX-License-Identifier: Zlib
// Windows side: the two memory routines the compiler may call on its own.
// The executables link no C runtime, yet GCC may still emit calls to memset and
// memcpy for zeroing records or copying blocks; these plain loops answer them.
#include "platform/api.h"

extern "C" void* memset(void* dest, int value, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  while (count--)
    *d++ = static_cast<unsigned char>(value);
  return dest;
}

extern "C" void* memcpy(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  while (count--)
    *d++ = *s++;
  return dest;
}
