// SPDX-License-Identifier: Zlib
// The tool's two jobs: create the shortcut that a request asks for, or
// replace the one that is there; and remove a shortcut to that target. Each side of the build has
// its own writer, shortcut/win/link.cpp (a Shell Link through the shell) and
// shortcut/posix/link.cpp (a desktop entry).
#ifndef SHORTCUT_LINK_H
#define SHORTCUT_LINK_H

#include "shortcut/message.h"
#include "shortcut/request.h"

namespace shortcut {

// Returns true when the shortcut stands; otherwise false with one line saying
// what failed in `error`.
bool WriteLink(const Request& request, Message* error);

// Removes the shortcut file when it is a shortcut that this tool would write,
// to the request's target as the same file by any spelling, and only while
// the name still holds the file that was judged. Returns true when it is gone,
// or was never there
// (no such file, or no such folder); otherwise false with one line in `error`,
// and nothing changed: a shortcut to another target, a file that is no
// shortcut, or a removal the system refused.
bool RemoveLink(const Request& request, Message* error);

} // namespace shortcut

#endif
