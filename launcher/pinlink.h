// SPDX-License-Identifier: Zlib
// The job of pinlink: put a shortcut on the current user's desktop by starting
// the outside "shortcut" tool, minimised, and waiting for it.
#ifndef LAUNCHER_PINLINK_H
#define LAUNCHER_PINLINK_H

#include "frame/guard.h"
#include "frame/text.h"

// The style of the tool's start: minimised (SW_MINIMIZE), and waited for.
enum : uint16_t { kToolStyle = 0x8006 };

// Carries out one request of the form target;name. The target is taken relative
// to the current directory, the name relative to the desktop folder; on Windows
// the blanks and tabs before the tail's first other byte are passed over. A request
// without ";" or without a desktop folder starts nothing and records nothing. A
// current directory that cannot be read, no memory for the command, a command
// past the system's limit and a failed start are recorded in the slot, and
// nothing (further) is started.
void RunPinlink(Text tail, ErrorSlot& slot);

#endif
