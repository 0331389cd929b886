// SPDX-License-Identifier: Zlib
// Starting a child process from one command text, and waiting for it.
#ifndef LAUNCHER_LAUNCH_H
#define LAUNCHER_LAUNCH_H

#include "frame/guard.h"
#include "frame/text.h"

// The style word of LaunchChild: the low 15 bits are the show-window value the
// child is started with, bit 15 asks to wait until the child has ended.
enum : uint16_t {
  kLaunchShowMask = 0x7FFF,
  kLaunchWait = 0x8000,
};

// The system's limit on a command line: 32,767 characters, the terminating
// zero included. The command is counted in bytes. In the ANSI code page, be it
// a single-byte one or UTF-8, no character takes less than one byte, so a
// command within the limit in bytes is within it in characters too.
enum : uint32_t { kCommandLineLimit = 32767 };

// The zero-terminated copy of the whole command that CreateProcessA receives,
// in a heap block of exactly its size: the system may write into its command
// line, so it gets a buffer of the caller's own. Returns null, and records the
// failure in the slot, when the command and its zero exceed kCommandLineLimit
// (kFailBadCall) or no memory can be had (kFailOutOfMemory). The copy is given
// back with ReleaseCommandLine.
char* CopyCommandLine(Text command, ErrorSlot& slot);

void ReleaseCommandLine(char* line);

// Starts the whole command as a new process with the show-window value of the
// style word, no handles, environment or directory of its own, and waits for
// it without a time limit when the style asks for it. A command past the
// system's limit starts nothing; both builds refuse it here, whatever the
// system's own CreateProcessA would do. A start that fails is recorded in the
// slot and is not waited for. Nothing the child produces (its handles, the
// outcome of the wait, its exit code) is used, and the handles are left for
// the system to reclaim when this process ends.
void LaunchChild(Text command, uint16_t style, ErrorSlot& slot);

#endif
