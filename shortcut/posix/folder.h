// SPDX-License-Identifier: Zlib
// Linux side of the tool: what the save and the removal of an entry share:
// the lock of the entry's folder, with its mark of a temporary file; the
// temporary files' names; and reading the file at the entry's name.
//
// The lock is a file of this user's own, in a folder that only this user may
// open ($XDG_RUNTIME_DIR, or /tmp/shortcut-<uid>), named after the entry's
// folder's device and inode: runs of one user in one folder take turns, and no
// other user can take the lock or stall a run, since the desktop folder itself
// is never locked. The lock file also holds the mark: the name and inode of the
// temporary file that the run that holds the lock has in the folder, from
// before that name exists until it is gone. A run that finds a mark when it
// takes the lock knows that a run before it was killed and what it left.
#ifndef SHORTCUT_POSIX_FOLDER_H
#define SHORTCUT_POSIX_FOLDER_H

#include <stddef.h>
#include <sys/types.h>

#include "shortcut/message.h"

namespace shortcut {

// How long a run waits for the folder while another run writes in it.
const unsigned kLockSeconds = 60;

// Waits for this user's lock of the open folder `dir`, kLockSeconds at most,
// by trying it and sleeping a little between tries, so that no signal that the
// caller may block is needed. On success `lock` holds the lock file's
// descriptor, which the caller closes. A temporary file that a killed run
// left under the lock's mark is removed first.
bool LockFolder(int dir, const char* folder, int* lock, Message* error);

// ".~sc" and 16 random hexadecimal digits, which no one can guess: starting
// with a dot, so that desktops pass it over, and not ending in ".desktop".
const size_t kTemporarySize = 21;
bool TemporaryName(char* name);

// Sets the mark of the temporary file `name` (inode `inode`, 0 while it has
// none) in the lock; clears it. False with errno when the lock file refused.
bool SetMark(int lock, const char* name, ino_t inode);
bool ClearMark(int lock);

// Makes the line `what` folder/name ": " `why` `more`; returns false.
bool FailAt(Message* error, const char* what, const char* folder, const char* name, const char* why,
            const char* more = "");

// Whether a folder's entries may be links that the user did not make: a
// folder of another user's, or one that others may write.
bool OthersMayWrite(int dir);

// The start of an open file, up to kHeadSize bytes, in `head`; its length, or
// -1 with errno.
const size_t kHeadSize = 64 * 1024;
extern char head[kHeadSize];
ssize_t ReadHead(int fd);

} // namespace shortcut

#endif
