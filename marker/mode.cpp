// SPDX-License-Identifier: Zlib
// Decoding of the mode word into the arguments of CreateFileA.
#include "marker/mode.h"

OpenRequest DecodeMode(ModeWord mode) {
  OpenRequest request;
  request.openKind = static_cast<uint8_t>(mode >> 8);
  request.accessByte = static_cast<uint8_t>(mode & 0xFF);
  // Bits 7 and 6 of the low byte are the read and write bits of the access
  // mask, moved to its top: 0x40 gives GENERIC_WRITE, 0x80 GENERIC_READ.
  request.access = static_cast<DWORD>(request.accessByte & 0xC0) << 24;
  // The low three bits hold the share mode plus one, so that 1 means no
  // sharing. A zero there names no share mode at all and shares nothing.
  DWORD shareField = request.accessByte & 0x07;
  request.share = shareField == 0 ? 0 : shareField - 1;
  request.disposition = (request.openKind & kOpenExisting) != 0 ? OPEN_EXISTING : OPEN_ALWAYS;
  return request;
}
