// SPDX-License-Identifier: Zlib
// The file-system path of the current user's desktop folder.
#ifndef LAUNCHER_DESKTOP_H
#define LAUNCHER_DESKTOP_H

#include "frame/text.h"
#include "platform/api.h"

// The shell writes the path in wide characters, at most MAX_PATH of them with
// the zero; in the ANSI code page no wide character takes more than three
// bytes (UTF-8; a double-byte code page takes two), so the bytes hold any
// path that the shell can give.
struct DesktopBuffer {
  WCHAR wide[MAX_PATH];
  char bytes[3 * MAX_PATH];
};

// Looks the desktop folder up with the shell's two calls and converts the
// path to the ANSI code page, all made directly (they take no lock and record
// nothing), and sets *path to the converted text. Returns false, leaving
// *path alone, when the folder lookup returns anything but S_OK, the path
// cannot be had for it, the call left no zero within the MAX_PATH characters
// it may write (a path that did not fit, cut), or the code page cannot hold
// the path: a launch with no sound desktop path must not happen. The shell's
// item list is never released; the process ends soon after and the system
// reclaims it.
bool ReadDesktopPath(DesktopBuffer& buffer, Text* path);

#endif
