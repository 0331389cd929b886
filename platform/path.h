// SPDX-License-Identifier: Zlib
// How a target path joins the current directory, read from the text alone.
#ifndef PLATFORM_PATH_H
#define PLATFORM_PATH_H

#include <stdint.h>

// The joined path is the first headLength bytes at head (the directory's, or
// the target's own), then a backslash when backslash is set, then the target
// from its byte tail on. A relative target keeps the whole directory and a
// backslash; a whole path keeps nothing of the directory.
struct TargetJoin {
  const char* head;
  uint32_t headLength;
  bool backslash;
  uint32_t tail;
};

// Decides, as the system reads a path and without asking it anything, where
// the target stands relative to the directory. The target is zero-terminated;
// the directory is directoryLength bytes. Each side of the layer has its own
// rules: the Windows forms of drive, share and root on Windows, a leading "/"
// elsewhere.
TargetJoin JoinTarget(const char* directory, uint32_t directoryLength, const char* target);

#endif
