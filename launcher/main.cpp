// SPDX-License-Identifier: Zlib
// The entry of pinlink on the process frame.
#include "frame/frame.h"
#include "launcher/pinlink.h"

// Of the four values only the command tail is used, read through the frame;
// in particular the tool is started minimised whatever show state pinlink got.
extern "C" PLATFORM_EXPORT int WINAPI WINMAIN(HINSTANCE, HINSTANCE, LPSTR, int) {
  ErrorSlot slot = 0;
  RunPinlink(CommandTail(), slot);
  return 0;
}

// pinlink has nothing to do between WINMAIN and the end of the process.
const ExitStep kExitStep = nullptr;
