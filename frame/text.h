// Counted byte strings in the ANSI code page; no terminator is part of the value.
#ifndef FRAME_TEXT_H
#define FRAME_TEXT_H

#include <stdint.h>

struct Text {
  const char* bytes;
  uint32_t length;
};

#endif
