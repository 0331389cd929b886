// SPDX-License-Identifier: Zlib
// Windows side: the forms of a path, from its text as the system reads it, and
// the request's leading blanks. Text work whose one system call is the code
// page's IsDBCSLeadByte, so the native tests and fuzz targets build it too,
// with a code page of their own.
#include "platform/path.h"

#include "platform/api.h"

const char kPathSeparator = '\\';

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The drive (X:) or share (\\server\share) that a directory begins with, in
// bytes: up to the separator after the share's name. The system's current
// directory always begins with one of the two. The separators are counted by
// characters of the ANSI code page: the second byte of a double-byte
// character may be 0x5C, and ends no name.
uint32_t RootLength(const char* directory, uint32_t length) {
  if (length >= 2 && directory[1] == ':') return 2;
  uint32_t i = 0;
  for (uint32_t separators = 0; i < length; i++) {
    if (IsDBCSLeadByte(static_cast<BYTE>(directory[i])) && i + 1 < length)
      i++;
    else if (IsSeparator(directory[i]) && ++separators == 4)
      break;
  }
  return i;
}

} // namespace

bool IsWholePath(const char* path) {
  if (IsSeparator(path[0])) return IsSeparator(path[1]);
  return path[0] != 0 && path[1] == ':' && IsSeparator(path[2]);
}

// The rules are in docs/command.md. Windows keeps each other drive's current
// directory in a hidden "=X:" variable of the environment, an undocumented
// record; the join reads the text alone, so X:x.exe on another drive starts at
// X:\.
TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target) {
  TargetJoin join = {directory, directoryLength, true, 0};
  if (IsWholePath(target)) return TargetJoin{target, 0, false, 0};
  if (IsSeparator(target[0])) {
    join.separator = false;
    join.headLength = RootLength(directory, directoryLength);
  } else if (target[0] != 0 && target[1] == ':') {
    join.tail = 2;
    // A drive letter of the directory matches the target's in either case;
    // no other byte differs from a letter in the case bit alone.
    if (RootLength(directory, directoryLength) != 2 || ((directory[0] ^ target[0]) & ~0x20) != 0) {
      join.head = target;
      join.headLength = 2;
    }
  }
  return join;
}

TargetJoin JoinName(const char* desktop, uint32_t desktopLength, const char* name) {
  if (IsWholePath(name)) return TargetJoin{name, 0, false, 0};
  return TargetJoin{desktop, desktopLength, true, 0};
}

uint32_t LeadingBlanks(const char* tail, uint32_t length) {
  uint32_t n = 0;
  while (n < length && (tail[n] == ' ' || tail[n] == '\t'))
    n++;
  return n;
}
