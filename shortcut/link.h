// SPDX-License-Identifier: Zlib
// The one job of the tool: create the shortcut that a request asks for, or
// replace the one that is there. Each side of the build has its own writer,
// shortcut/win/link.cpp (a Shell Link through the shell) and
// shortcut/posix/link.cpp (a desktop entry).
#ifndef SHORTCUT_LINK_H
#define SHORTCUT_LINK_H

#include "shortcut/message.h"
#include "shortcut/request.h"

namespace shortcut {

// Returns true when the shortcut stands; otherwise false with one line saying
// what failed in `error`.
bool WriteLink(const Request& request, Message* error);

} // namespace shortcut

#endif
