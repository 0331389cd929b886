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
// new one, whole, and a crash afterwards keeps the new one. The folder is
// opened one step at a time (OpenFolder). An entry that holds the text
// already, with the permissions below, is left as it is. Anything at the name
// that is not a desktop entry, when the run starts or when it puts its entry
// there, is left as it is and the request refused. The file gets the
// permissions that the umask leaves of rw-rw-rw-, and the owner's execute
// bit. False with the reason in `error`; the entry is unchanged then.
bool SaveEntry(const char* folder, const char* name, const char* text, size_t length,
               Message* error);

// Removes the file `name` in the folder when it is an entry of ours to the
// absolute, normal path `target` (IsOurEntry, the same file by device and
// inode where both exist), removing only the file that was judged. True when
// it is gone or was never there, its folder included; false with the reason
// in `error`, and nothing changed, for anything else: a link, a file that is
// no such entry, an entry to another target, or a removal that the system
// refused.
bool RemoveEntry(const char* folder, const char* name, const char* target, Message* error);

} // namespace shortcut

#endif
