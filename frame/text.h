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

#endif
