// The process's current directory as a text.
#ifndef LAUNCHER_DIRECTORY_H
#define LAUNCHER_DIRECTORY_H

#include "frame/guard.h"
#include "frame/text.h"

// The buffer that GetCurrentDirectoryA fills: MAX_PATH bytes, zero included.
struct DirectoryBuffer {
  char bytes[260];
};

// Reads the current directory of the current drive into the buffer and returns
// it as a text that points into the buffer: the bytes before the first zero,
// exactly as the system gave them (a drive root keeps its backslash, D:\).
//
// When the directory cannot be read, the failure is recorded in the slot and the
// text is empty. That is the case when the guarded call reports a failure, and
// also when the call returns 0 or a length that does not fit the buffer: the
// system then fills nothing, and a buffer the call did not fill is never used.
Text ReadCurrentDirectory(DirectoryBuffer& buffer, ErrorSlot& slot);

#endif
