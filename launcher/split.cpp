// SPDX-License-Identifier: Zlib
// The split of the request text at its first ";".
#include "launcher/split.h"

#include <string.h>

// The C library's scan, which natively reads many bytes at a time; the
// Windows programs, which link no C library, get it from the platform layer.
uint32_t FindSeparator(Text tail) {
  const void* found = memchr(tail.bytes, kSeparator, tail.length);
  if (found == nullptr) return 0;
  return static_cast<uint32_t>(static_cast<const char*>(found) - tail.bytes) + 1;
}

SplitTail SplitAt(Text tail, uint32_t position) {
  SplitTail parts;
  parts.target = Text{tail.bytes, position - 1};
  parts.name = Text{tail.bytes + position, tail.length - position};
  return parts;
}
