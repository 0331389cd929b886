// Counted byte strings in the ANSI code page; no terminator is part of the value.
#ifndef FRAME_TEXT_H
#define FRAME_TEXT_H

#include <stdint.h>

struct Text {
  const char* bytes;
  uint32_t length;
};

// The text that a zero-terminated buffer holds: the bytes before its first
// zero, and never more than limit of them.
inline Text TextBeforeZero(const char* bytes, uint32_t limit = 0xFFFFFFFFu) {
  uint32_t length = 0;
  while (length < limit && bytes[length] != 0)
    length++;
  return Text{bytes, length};
}

#endif
