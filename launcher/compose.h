// SPDX-License-Identifier: Zlib
// The command line for the outside "shortcut" tool, composed of twelve pieces:
//
//   shortcut /A:C /T:"<directory>\<target>" /F:"<desktop>\<name>"
//
// The pieces are joined without any test: a backslash follows the directory and
// the desktop path even when they end in one already, so the drive root D:\ gives
// D:\\ before the target, and the target is put behind the directory even when it
// is an absolute path itself. Callers of the tool rely on exactly this line.
//
// One thing is added. By the Windows command-line rules, backslashes right
// before a quotation mark escape it, so a quoted path that ends in backslashes
// (a target docs\, an empty target or name, which end in the joining
// backslash) would swallow its closing quotation mark. Those trailing
// backslashes are doubled before the closing mark, and the tool receives the
// path exactly: "C:\setup\docs\\" gives C:\setup\docs\. Quotation marks inside
// the target or name still pass on unchanged, as callers may rely on them.
#ifndef LAUNCHER_COMPOSE_H
#define LAUNCHER_COMPOSE_H

#include "frame/guard.h"
#include "frame/text.h"

struct CommandParts {
  Text directory; // the current directory, as the system gave it
  Text target;    // the target, taken relative to that directory
  Text desktop;   // the desktop folder's path
  Text name;      // the shortcut's file name, taken relative to the desktop
};

// The length of the composed command: the four parts, 27 fixed bytes and the
// doubled trailing backslashes of the two quoted paths.
uint32_t CommandLength(const CommandParts& parts);

// Writes the composed command, CommandLength(parts) bytes with no terminator,
// to out. A pure function: it reads nothing but its arguments.
void ComposeCommand(const CommandParts& parts, char* out);

// Composes the command into a text of its own on the process heap, to be given
// back with ReleaseText. When no memory can be had, the failure is recorded in
// the slot and the text is empty (bytes null).
Text BuildCommand(const CommandParts& parts, ErrorSlot& slot);

void ReleaseText(Text text);

#endif
