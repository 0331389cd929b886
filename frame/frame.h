// SPDX-License-Identifier: Zlib
// The process frame: what it asks of a program and what it hands to it.
#ifndef FRAME_FRAME_H
#define FRAME_FRAME_H

#include "frame/text.h"
#include "platform/api.h"

// The program's main routine, called once by the frame with the instance handle,
// a null previous instance, the command tail and the show state. Its result is
// not used: the process always ends with exit code 0.
extern "C" PLATFORM_EXPORT int WINAPI WINMAIN(HINSTANCE instance, HINSTANCE previous, LPSTR tail,
                                              int show);

// The optional operation that runs after WINMAIN and before the process ends.
// Each program defines kExitStep: null when it has none. Its outcome is ignored.
typedef void (*ExitStep)(void);
extern const ExitStep kExitStep;

// The command tail cut at start-up, readable at any time during the run.
Text CommandTail(void);

#endif
