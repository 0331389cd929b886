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

// Starts the command line, length bytes and a zero in a block of the caller's
// own (the system may write into its command line), as a new process with the
// show-window value of the style word, no handles, environment or directory
// of its own, and waits for it without a time limit when the style asks for
// it. A command whose bytes and zero exceed the system's limit
// (kCommandLineLimit, in characters) starts nothing and is recorded as
// kFailBadCall; both builds refuse it here, whatever the system's own
// CreateProcessA would do. In the ANSI code page, single-byte, double-byte or
// UTF-8, no character takes less than one byte, so a command within the limit
// in bytes is within it in characters too. A start that fails is recorded in
// the slot and is not waited for. Nothing the child produces (its handles, the
// outcome of the wait, its exit code) is used, and the handles are left for
// the system to reclaim when this process ends.
void LaunchChild(char* line, uint32_t length, uint16_t style, ErrorSlot& slot);

#endif
