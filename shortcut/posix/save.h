// SPDX-License-Identifier: Zlib
// Linux side of the tool: a desktop entry in a folder replaced in one step.
#ifndef SHORTCUT_POSIX_SAVE_H
#define SHORTCUT_POSIX_SAVE_H

#include <stddef.h>

#include "shortcut/message.h"

namespace shortcut {

// How long a run waits for the folder while another run writes in it.
const unsigned kLockSeconds = 60;

// Puts the entry `text` in the folder under `name`, replacing a desktop entry
// of that name, so that at every moment the folder holds the old entry or the
// new one, whole, and a crash afterwards keeps the new one. Runs in one
// folder take turns: each waits for the folder's lock, kLockSeconds at most.
// Anything at the name that is not a desktop entry is left as it is and the
// request refused. The file gets the permissions that the umask leaves of
// rw-rw-rw-, and the owner's execute bit. False with the reason in `error`;
// the entry is unchanged then (what killed runs left is gone all the same).
bool SaveEntry(const char* folder, const char* name, const char* text, size_t length,
               Message* error);

} // namespace shortcut

#endif
