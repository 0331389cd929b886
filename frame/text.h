// SPDX-License-Identifier: Zlib
// Counted byte strings in the ANSI code page; no terminator is part of the value.
#ifndef FRAME_TEXT_H
#define FRAME_TEXT_H

#include <stdint.h>
#include <string.h>

struct Text {
  const char* bytes;
  uint32_t length;
};

// The text of a zero-terminated string of unknown size: the bytes before its
// zero. The scan is the C library's natively, which may read whole aligned
// blocks around the zero but never a page the string does not reach; the
// Windows programs, which link no C library, get it from the platform layer.
inline Text TextBeforeZero(const char* bytes) {
  return Text{bytes, static_cast<uint32_t>(strlen(bytes))};
}

// The text that a buffer of ours holds: the bytes before its first zero, and
// never more than limit of them, all of which may be read. Eight bytes are
// tested at a time while a whole word lies within the limit (a word holds a
// zero byte exactly when subtracting one from each byte borrows into a byte
// whose top bit was clear); the word with the zero, and the rest, go byte by
// byte.
inline Text TextBeforeZero(const char* bytes, uint32_t limit) {
  const uint64_t ones = 0x0101010101010101u;
  const uint64_t tops = 0x8080808080808080u;
  uint32_t length = 0;
  for (; limit - length >= 8; length += 8) {
    uint64_t word;
    __builtin_memcpy(&word, bytes + length, 8);
    if (((word - ones) & ~word & tops) != 0) break;
  }
  while (length < limit && bytes[length] != 0)
    length++;
  return Text{bytes, length};
}

#endif
