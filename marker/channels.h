// SPDX-License-Identifier: Zlib
// Numbered file channels: open a file for output, write texts and line ends to
// it straight through, close it. Every system call goes through GuardedCall.
//
// An operation that fails records the failure in the slot of the routine it
// runs for and returns normally; none hands a result back to that routine.
#ifndef MARKER_CHANNELS_H
#define MARKER_CHANNELS_H

#include "frame/guard.h"
#include "frame/text.h"
#include "marker/mode.h"

// Held for the whole of each open, so that the lookup of the number and the
// entry of the new channel cannot be split by another open of that number.
// Taken before ChannelTableLock or CallLock, never after them.
extern SpinLock gOpenLock;

// Opens the named file on a new channel with that number. Only the first 255
// bytes of the name are used. The open fails, with nothing to undo, for an
// empty name, a name with "*" or "?", a number that is open already, or no
// memory for the channel; a failure from the creation on closes the file again
// and takes the channel back out, so the number is never left half open. The
// record length has no effect: output goes straight to the file, unbuffered.
void OpenChannel(ErrorSlot& slot, uint16_t number, Text name, ModeWord mode, int32_t recordLength);

// Writes the text's bytes to the channel with one WriteFile call, or makes no
// call when the text is empty. A number that is not open, a call reported as
// failed and a short write are failures.
void WriteText(ErrorSlot& slot, uint16_t number, Text text);

// Writes CR LF to the channel with one WriteFile call; fails as WriteText does.
void WriteLineEnd(ErrorSlot& slot, uint16_t number);

// Cuts the file at the current position and closes it. Every step is attempted
// and the channel is released whatever fails; the first failure is recorded.
// A number that is not open is no failure and makes no call.
void CloseChannel(ErrorSlot& slot, uint16_t number);

// Closes every open channel, newest first, as CloseChannel does. Returns the
// kind of the first failure met, or 0 when there was none; it records nothing,
// since it also runs when no routine is there to record for.
uint8_t CloseAllChannels(void);

#endif
