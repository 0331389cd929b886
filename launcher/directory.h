// SPDX-License-Identifier: Zlib
// The process's current directory as a text.
#ifndef LAUNCHER_DIRECTORY_H
#define LAUNCHER_DIRECTORY_H

#include "frame/guard.h"
#include "frame/text.h"

// Where the current directory is read to: MAX_PATH bytes, zero included, for
// the common case, and a heap block of the size the system asks for when the
// directory is longer. The block is given back with ReleaseDirectoryBuffer.
struct DirectoryBuffer {
  char bytes[260];
  char* large = nullptr;
};

// Reads the current directory of the current drive and sets *directory to the
// bytes before its zero, as many as the call says it wrote, exactly as the
// system gave them (a drive root keeps its backslash, D:\). The text points
// into the buffer, where the zero follows it.
//
// A directory that does not fit the 260 bytes makes the call return the size
// it needs, zero included; it is then read again into a block of that size.
// Returns false, with the failure recorded in the slot and *directory left
// alone, when the directory cannot be read: the guarded call reports a
// failure, the call returns 0 or (on the second read) still a size that does
// not fit, or no memory can be had for the larger block. A buffer the call did
// not fill is never used.
bool ReadCurrentDirectory(DirectoryBuffer& buffer, Text* directory, ErrorSlot& slot);

void ReleaseDirectoryBuffer(DirectoryBuffer& buffer);

#endif
