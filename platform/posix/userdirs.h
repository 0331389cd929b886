// SPDX-License-Identifier: Zlib
// POSIX side: what the text of a user-dirs.dirs file says of the desktop.
#ifndef PLATFORM_POSIX_USERDIRS_H
#define PLATFORM_POSIX_USERDIRS_H

#include <stddef.h>

// The most of the file that the reader takes: the file the desktop's tools
// write is a few hundred bytes, and nothing after this much is read.
inline constexpr size_t kUserDirsLimit = 64 * 1024;

enum UserDirsDesktop {
  kNoDesktopEntry,       // the text does not assign XDG_DESKTOP_DIR
  kUnusableDesktopEntry, // its last assignment names no absolute folder
  kDesktopEntry,         // its last assignment names this folder
};

// Reads the text as xdg-user-dir reads the file, a list of shell assignments,
// for its last line that assigns XDG_DESKTOP_DIR: blanks may lead, the name is
// followed by "=" and a double-quoted value in which a backslash makes the
// next ", \, $ or ` literal, and blanks and a comment may follow. A line with
// a zero byte before its comment assigns nothing. The value counts when it is
// "$HOME" alone or followed by "/..." (home is put in its place) or an
// absolute path, with no other "$" or "`" that a shell would expand, and when
// the folder fits in capacity with its zero. With cut set the text is the
// beginning of a longer file, and its last line, which the cut may have
// shortened, is not read unless it has its line feed.
UserDirsDesktop DesktopOfUserDirs(const char* text, size_t length, bool cut, const char* home,
                                  char* out, size_t capacity);

#endif
