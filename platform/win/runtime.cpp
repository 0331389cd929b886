// SPDX-License-Identifier: Zlib
// Windows side: the C library's memory routines that the programs use. The
// executables link no C runtime, yet GCC may still emit calls to memset and
// memcpy for zeroing records or copying blocks, and the frame and the launcher
// scan with strlen and memchr (the C library's natively); these plain loops
// answer them.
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

extern "C" size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != 0)
    n++;
  return n;
}

extern "C" void* memchr(const void* bytes, int value, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (; count > 0; p++, count--)
    if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
  return nullptr;
}
