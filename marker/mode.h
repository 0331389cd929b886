// SPDX-License-Identifier: Zlib
// How a channel is opened: the mode word and what it asks of CreateFileA.
#ifndef MARKER_MODE_H
#define MARKER_MODE_H

#include "platform/api.h"

// High byte: the open kind. Low byte: access and sharing.
typedef uint16_t ModeWord;

// Open kind bits, in the high byte of the mode word.
enum : uint8_t {
  kOpenExisting = 0x01, // the file must exist already
  kOpenOutput = 0x02,   // emptied at the open, written to, cut at the close
  kOpenFinal = 0x80,    // a failed creation is not tried a second time
};

// The mode a program passes to open a file for output on its own: write access,
// no sharing, created when absent, emptied when present.
const ModeWord kModeOutput = 0x8241;

// The arguments of CreateFileA that a mode word stands for, and the open kind
// and access as the channel keeps them.
struct OpenRequest {
  DWORD access;
  DWORD share;
  DWORD disposition;
  uint8_t openKind;
  uint8_t accessByte;
};

OpenRequest DecodeMode(ModeWord mode);

// True when channels of this open kind take text output.
inline bool IsOutputKind(uint8_t openKind) {
  return (openKind & kOpenOutput) != 0;
}

#endif
