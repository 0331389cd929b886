// SPDX-License-Identifier: Zlib
// POSIX side: the forms of a path, and the characters of the code page.
#include "platform/path.h"
#include "platform/posix/internal.h"

// A path that begins with "/" is whole; any other is taken relative to the
// directory. Here a backslash is an ordinary byte of a name, so there are no
// shares, roots or drives to tell apart.
TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target) {
  if (target[0] == '/') return TargetJoin{directory, 0, false, 0};
  return TargetJoin{directory, directoryLength, true, 0};
}

// The layer's code page is UTF-8, which has no lead bytes in the sense of a
// double-byte code page: every byte of a character after the first is 0x80 or
// above, so none of them is ever taken for a backslash or a quotation mark,
// and a walk by bytes is a walk by characters wherever those matter.
BOOL IsDBCSLeadByte(BYTE) {
  uint32_t code = 0;
  SeamHit(kSeamIsDBCSLeadByte, &code);
  return FALSE;
}
