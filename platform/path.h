// SPDX-License-Identifier: Zlib
// How a target or a shortcut name joins its folder, read from the text alone.
#ifndef PLATFORM_PATH_H
#define PLATFORM_PATH_H

#include <stdint.h>

// The byte that joins a folder and a name: a backslash on Windows, "/" in the
// POSIX layer, where a backslash is an ordinary byte of a name.
extern const char kPathSeparator;

// The joined path is the first headLength bytes at head (the folder's, or the
// path's own), then kPathSeparator when separator is set, then the path from
// its byte tail on. A relative path keeps the whole folder and a separator; a
// whole path keeps nothing of the folder.
struct TargetJoin {
  const char* head;
  uint32_t headLength;
  bool separator;
  uint32_t tail;
};

// Whether the zero-terminated path is whole, so that no folder goes before it.
bool IsWholePath(const char* path);

// The joins of a zero-terminated target to the current directory and of a name
// to the desktop, decided on the text alone as docs/command.md says.
TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target);
TargetJoin JoinName(const char* desktop, uint32_t desktopLength, const char* name);

// How many blanks and tabs at the start of the command tail the launcher
// passes over: those before its first other byte on Windows, where no file
// name begins with one and callers put a tab after the program's name; none
// in the POSIX layer, where a name may begin with either.
uint32_t LeadingBlanks(const char* tail, uint32_t length);

#endif
