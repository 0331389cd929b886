// SPDX-License-Identifier: Zlib
// The two values the frame derives from the system at start-up.
#ifndef FRAME_TAIL_H
#define FRAME_TAIL_H

#include "platform/api.h"

// Returns the cut point of the command tail inside the zero-terminated command
// line: the first byte after the program name and the blanks behind it, or the
// terminating zero when the tail is empty. Only 0x20 counts as a blank.
const char* CutCommandTail(const char* line);

// The show state from start-up information: wShowWindow when STARTF_USESHOWWINDOW
// is set, otherwise SW_SHOWDEFAULT.
uint32_t ShowStateOf(const STARTUPINFOA& info);

#endif
