// SPDX-License-Identifier: Zlib
// Linux side of the tool: a desktop entry in a folder replaced in one step,
// or removed.
#ifndef SHORTCUT_POSIX_SAVE_H
#define SHORTCUT_POSIX_SAVE_H

#include <stddef.h>

#include "shortcut/message.h"

namespace shortcut {

// Puts the entry `text` in the folder under `name`, replacing a desktop entry
// of that name, so that at every moment the folder holds the old entry or the
// new one, whole, and a crash afterwards keeps the new one. Runs of one user
// in one folder take turns: each waits for the user's lock of the folder,
// kLockSeconds at most (shortcut/posix/folder.h).
// An entry that holds the text already, with the permissions below, is left
// as it is. Anything at the name that is not a desktop entry is left as it is and the
// request refused. The file gets the permissions that the umask leaves of
// rw-rw-rw-, and the owner's execute bit. False with the reason in `error`;
// the entry is unchanged then (what a killed run left is gone all the same).
bool SaveEntry(const char* folder, const char* name, const char* text, size_t length,
               Message* error);

// Removes the file `name` in the folder when it is an entry of the form that
// the tool writes (StoredTarget) to the absolute, normal path `target`, under
// the same lock as SaveEntry. True when it is gone or was never there; false
// with the reason in `error`, and nothing changed, for anything else: a link,
// a file that is no such entry, an entry to another target, or a removal that
// the system refused.
bool RemoveEntry(const char* folder, const char* name, const char* target, Message* error);

} // namespace shortcut

#endif
