// SPDX-License-Identifier: Zlib
// The command line for the outside "shortcut" tool, composed of twelve pieces:
//
//   shortcut /A:C /T:"<directory>\<target>" /F:"<desktop>\<name>"
//
// Quotation marks group, and no Windows path holds one: the caller who writes
// "app\tool.exe;My Tool.lnk" or "app\tool.exe";"My Tool.lnk" means the same as
// app\tool.exe;My Tool.lnk, so every quotation mark of the target and the name
// is dropped before anything else.
//
// The target goes behind the directory as the layer reads its form: a relative
// one behind the directory and a backslash, without any test, so the drive root
// D:\ gives D:\\ before it; a whole path (C:\app\x.exe, \\server\share\x.exe)
// as it stands; a path from the root (\app\x.exe) on the directory's drive or
// share; a path on a drive (D:x.exe) behind the directory when that is on the
// same drive, else from that drive's root. The name always goes behind the
// desktop path and a backslash, even when it ends in one already.
//
// One thing is added. By the Windows command-line rules, backslashes right
// before a quotation mark escape it, so a quoted path that ends in backslashes
// (a target docs\, an empty target or name, which end in the joining
// backslash) would swallow its closing quotation mark. Those trailing
// backslashes are doubled before the closing mark, and the tool receives the
// path exactly: "C:\setup\docs\\" gives C:\setup\docs\. They are counted as
// characters of the ANSI code page: the second byte of a double-byte character
// may be 0x5C, and is no backslash.
#ifndef LAUNCHER_COMPOSE_H
#define LAUNCHER_COMPOSE_H

#include "frame/guard.h"
#include "frame/text.h"

struct CommandParts {
  Text directory; // the current directory, as the system gave it
  Text target;    // the target, joined to that directory by its form
  Text desktop;   // the desktop folder's path
  Text name;      // the shortcut's file name, taken relative to the desktop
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
