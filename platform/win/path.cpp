// SPDX-License-Identifier: Zlib
// Windows side: the forms of a path, from its text as the system reads it.
// Plain text work with no system call, so the native tests build it too.
#include "platform/path.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The drive (X:) or share (\\server\share) that a directory begins with, in
// bytes: up to the separator after the share's name. The system's current
// directory always begins with one of the two.
uint32_t RootLength(const char* directory, uint32_t length) {
  if (length >= 2 && directory[1] == ':') return 2;
  uint32_t i = 0;
  for (uint32_t separators = 0; i < length; i++)
    if (IsSeparator(directory[i]) && ++separators == 4) break;
  return i;
}

} // namespace

// The system takes two leading separators for a share or a device path
// (\\server\share, //server/share, \\?\), a character and ":" with a separator
// for a whole path (X:\, X:/), a single leading separator for a path from the
// root of the current drive or share, and a character and ":" alone for a path
// relative to the current directory of that drive. Of another drive this
// process knows no current directory, so the path then starts at its root:
// X: and a backslash before the rest, where a whole path keeps its own.
TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target) {
  TargetJoin join = {directory, directoryLength, true, 0};
  if (IsSeparator(target[0])) {
    join.backslash = false;
    join.headLength = IsSeparator(target[1]) ? 0 : RootLength(directory, directoryLength);
  } else if (target[0] != 0 && target[1] == ':') {
    join.tail = 2;
    // A drive letter of the directory matches the target's in either case;
    // no other byte differs from a letter in the case bit alone.
    const bool whole = IsSeparator(target[2]);
    if (whole || RootLength(directory, directoryLength) != 2 ||
        ((directory[0] ^ target[0]) & ~0x20) != 0) {
      join.head = target;
      join.headLength = 2;
      join.backslash = !whole;
    }
  }
  return join;
}
