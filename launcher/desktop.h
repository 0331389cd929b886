// SPDX-License-Identifier: Zlib
// The file-system path of the current user's desktop folder.
#ifndef LAUNCHER_DESKTOP_H
#define LAUNCHER_DESKTOP_H

#include "frame/text.h"

// The buffer that receives the desktop path: 511 bytes of path and a zero.
struct DesktopBuffer {
  char bytes[512];
};

// Looks the desktop folder up with the two shell calls, made directly (they take
// no lock and record nothing), and sets *path to the text before the buffer's
// first zero. Returns false, leaving *path alone, when the folder lookup returns
// anything but S_OK, the path cannot be had for it, or the call left no zero
// within the MAX_PATH bytes it may write (a path that did not fit, cut): a
// launch with no sound desktop path must not happen. The shell's item list is never released; the
// process ends soon after and the system reclaims it.
bool ReadDesktopPath(DesktopBuffer& buffer, Text* path);

#endif
