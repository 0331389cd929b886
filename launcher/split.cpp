// SPDX-License-Identifier: Zlib
// The split of the request text at its first ";".
#include "launcher/split.h"

uint32_t FindSeparator(Text tail) {
  for (uint32_t i = 0; i < tail.length; i++)
    if (tail.bytes[i] == kSeparator) return i + 1;
  return 0;
}

SplitTail SplitAt(Text tail, uint32_t position) {
  SplitTail parts;
  parts.target = Text{tail.bytes, position - 1};
  parts.name = Text{tail.bytes + position, tail.length - position};
  return parts;
}
