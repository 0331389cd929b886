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

// At most this many bytes of the command text reach the child; the rest is cut
// without a report.
enum : uint32_t { kCommandCapacity = 256 };

// The zero-terminated copy of the command that CreateProcessA receives. The
// system may write into it, so it is a buffer of the caller's own.
struct CommandLineBuffer {
  char bytes[kCommandCapacity + 1];
};

// Copies the first kCommandCapacity bytes of the command at most into the buffer
// and puts a zero behind them; returns how many bytes were copied.
uint32_t CopyCommandLine(Text command, CommandLineBuffer& buffer);

// Starts the command as a new process with the show-window value of the style
// word, no handles, environment or directory of its own, and waits for it
// without a time limit when the style asks for it. A start that fails is
// recorded in the slot and is not waited for. Nothing the child produces (its
// handles, the outcome of the wait, its exit code) is used, and the handles are
// left for the system to reclaim when this process ends.
void LaunchChild(Text command, uint16_t style, ErrorSlot& slot);

#endif
