// SPDX-License-Identifier: Zlib
// POSIX side: the forms of a path, the request's leading blanks, and the
// characters of the code page.
#include "platform/path.h"
#include "platform/posix/internal.h"

const char kPathSeparator = '/';

// Here a backslash is an ordinary byte of a name, so there are no shares,
// roots or drives to tell apart: only a leading "/" makes a path whole.
bool IsWholePath(const char* path) {
  return path[0] == '/';
}

TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target) {
  return JoinName(directory, directoryLength, target);
}

TargetJoin JoinName(const char* folder, uint32_t folderLength, const char* name) {
  if (IsWholePath(name)) return TargetJoin{folder, 0, false, 0};
  return TargetJoin{folder, folderLength, true, 0};
}

// A Linux name may begin with a blank or a tab: nothing is passed over.
uint32_t LeadingBlanks(const char*, uint32_t) {
  return 0;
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
