// SPDX-License-Identifier: Zlib
// pinlink: put a shortcut on the user's desktop by starting the "shortcut" tool
// with a command composed from the request target;name. docs/command.md says
// what the tool is given, rule by rule.
#ifndef LAUNCHER_PINLINK_H
#define LAUNCHER_PINLINK_H

#include "frame/guard.h"
#include "frame/quotes.h"
#include "frame/text.h"

// The whole run, in the order its system calls must come: the desktop, the
// split, the current directory, the start and the wait. No desktop or no ";"
// starts nothing and records nothing; a later failure is recorded in the slot.
void RunPinlink(Text tail, ErrorSlot& slot);

// request.cpp: the desktop folder and the request's two pieces.

// The shell gives at most MAX_PATH wide characters with the zero, and none
// takes more than three bytes in an ANSI code page (UTF-8). One more unit,
// always zero, ends the scan for the path's zero.
struct DesktopBuffer {
  WCHAR wide[MAX_PATH + 1];
  char bytes[3 * MAX_PATH];
};

// The desktop's path in the ANSI code page; false when the shell gives none,
// gives it cut, or the code page cannot hold it: then nothing may start.
bool ReadDesktopPath(DesktopBuffer& buffer, Text* path);

const char kSeparator = ';';

// The 1-based position of the first ";", or 0 when there is none. 32 bits:
// the POSIX layer passes on command lines of any length.
uint32_t FindSeparator(Text tail);

struct SplitTail {
  Text target; // the bytes before the separator
  Text name;   // the bytes after it, further ";" included
};

// Both pieces are views into the tail; nothing is trimmed or unquoted here.
SplitTail SplitAt(Text tail, uint32_t position);

// command.cpp: the tool's command line, composed as docs/command.md says.

struct CommandParts {
  Text directory; // the current directory, as the system gave it
  Text target;
  Text desktop;
  Text name;
};

// The reading of both pieces' quotation marks, decided on the whole request:
// the target, the separator (no mark) and the name.
Reading RequestReading(const CommandParts& parts);

// The most bytes the command of these parts can take: each quoted path may
// double when every byte of it is a backslash or a quotation mark.
uint32_t CommandCapacity(const CommandParts& parts);

// Writes the command at out, with no zero, and returns its length.
uint32_t ComposeCommand(const CommandParts& parts, char* out);

// The command and a zero in a heap block, given back with ReleaseText; an
// empty text (bytes null), with the failure recorded, when there is no memory.
Text BuildCommand(const CommandParts& parts, ErrorSlot& slot);

void ReleaseText(Text text);

// start.cpp: the current directory, and the child's start and wait.

// MAX_PATH bytes for the common case, and a heap block of the size the system
// asks for when the directory is longer (given back by ReleaseDirectoryBuffer).
struct DirectoryBuffer {
  char bytes[260];
  char* large = nullptr;
};

// The current directory exactly as the system gives it, pointing into the
// buffer; false, with the failure recorded, when it cannot be read whole.
bool ReadCurrentDirectory(DirectoryBuffer& buffer, Text* directory, ErrorSlot& slot);

void ReleaseDirectoryBuffer(DirectoryBuffer& buffer);

// The style word of LaunchChild: the show-window value in the low 15 bits, and
// bit 15 to wait for the child. The tool starts minimised (SW_MINIMIZE), waited for.
enum : uint16_t {
  kLaunchShowMask = 0x7FFF,
  kLaunchWait = 0x8000,
  kToolStyle = 0x8006,
};

// Starts the line (length bytes and a zero, in a block the system may write
// into) and waits when the style says so. A line past kCommandLineLimit is
// refused here in both builds; a failure is recorded and nothing is waited for.
void LaunchChild(char* line, uint32_t length, uint16_t style, ErrorSlot& slot);

#endif
