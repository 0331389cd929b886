// SPDX-License-Identifier: Zlib
// Linux side of the tool: what the save and the removal of an entry share, the
// lock of the entry's folder and the reading of the file at the entry's name.
#ifndef SHORTCUT_POSIX_FOLDER_H
#define SHORTCUT_POSIX_FOLDER_H

#include <stddef.h>
#include <sys/types.h>

#include "shortcut/message.h"

namespace shortcut {

// How long a run waits for the folder while another run writes in it.
const unsigned kLockSeconds = 60;

// Waits for the lock of the open folder `dir`, kLockSeconds at most. The lock
// goes when the tool ends.
bool LockFolder(int dir, const char* folder, Message* error);

// Makes the line `what` folder/name ": " `why` `more`; returns false.
bool FailAt(Message* error, const char* what, const char* folder, const char* name, const char* why,
            const char* more = "");

// The start of an open file, up to kHeadSize bytes, in `head`; its length, or
// -1 with errno.
const size_t kHeadSize = 64 * 1024;
extern char head[kHeadSize];
ssize_t ReadHead(int fd);

} // namespace shortcut

#endif
