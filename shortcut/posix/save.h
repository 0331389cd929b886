// SPDX-License-Identifier: Zlib
// Linux side of the tool: a file in a folder replaced in one step.
#ifndef TOOLS_SHORTCUT_POSIX_SAVE_H
#define TOOLS_SHORTCUT_POSIX_SAVE_H

#include <string>

#include "shortcut/message.h"

namespace shortcut {

// Puts `text` in the folder under `name`, replacing a file of that name, so
// that at every moment the folder holds the old file or the new one, whole,
// and a crash afterwards keeps the new one. The file gets the permissions that
// the umask leaves of rw-rw-rw-, and the owner's execute bit. False with the
// reason in `error`; nothing is left behind then.
bool SaveFile(const std::string& folder, const std::string& name, const std::string& text,
              Message* error);

} // namespace shortcut

#endif
