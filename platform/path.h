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

// Whether the zero-terminated path is whole, so that no folder goes before it:
// X:\, X:/, two leading separators (\\server\share, //server, \\?\) on
// Windows; a leading "/" in the POSIX layer.
bool IsWholePath(const char* path);

// Where a target stands relative to the current directory, decided as the
// system reads a path and without asking it anything. The target is
// zero-terminated; the directory is directoryLength bytes. The rules are
// written out in docs/command.md ("How the target is joined").
TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target);

// Where a shortcut name stands relative to the desktop: a whole name as it
// stands, any other (rooted and drive-relative ones too) behind the desktop
// and a separator.
TargetJoin JoinName(const char* desktop, uint32_t desktopLength, const char* name);

// How many blanks and tabs at the start of the command tail the launcher
// passes over: those before its first other byte on Windows, where no file
// name begins with one and callers put a tab after the program's name; none
// in the POSIX layer, where a name may begin with either.
uint32_t LeadingBlanks(const char* tail, uint32_t length);

#endif
