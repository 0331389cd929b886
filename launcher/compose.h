// SPDX-License-Identifier: Zlib
// The command line for the outside "shortcut" tool, composed of twelve pieces:
//
//   shortcut /A:C /T:"<directory><sep><target>" /F:"<desktop><sep><name>"
//
// The target and the name are each read as the Windows argument rules read an
// argument, then joined to the current directory and to the desktop by their
// form, with the separator of the platform layer (platform/path.h). Each
// quoted path is written so that the same rules give the tool exactly that
// path back. docs/command.md says all of these rules, with examples.
#ifndef LAUNCHER_COMPOSE_H
#define LAUNCHER_COMPOSE_H

#include "frame/guard.h"
#include "frame/text.h"

struct CommandParts {
  Text directory; // the current directory, as the system gave it
  Text target;    // the target, joined to that directory by its form
  Text desktop;   // the desktop folder's path
  Text name;      // the shortcut's file name, joined to the desktop by its form
};

// The most bytes that the command of these parts can take: the four parts,
// 27 fixed bytes and, at most, each quoted path's bytes once again.
uint32_t CommandCapacity(const CommandParts& parts);

// Writes the command to out, with no terminator, and returns its length. It
// reads nothing but its arguments and the code page's lead bytes.
uint32_t ComposeCommand(const CommandParts& parts, char* out);

// Composes the command into a block of its own on the process heap, with a
// zero behind it, to be given back with ReleaseText. When no memory can be
// had, the failure is recorded in the slot and the text is empty (bytes null).
Text BuildCommand(const CommandParts& parts, ErrorSlot& slot);

void ReleaseText(Text text);

#endif
