// SPDX-License-Identifier: Zlib
// The process entry: from the system's start-up information to WINMAIN, the
// program's exit step and the end of the process with exit code 0.
#include "frame/frame.h"
#include "frame/guard.h"
#include "frame/tail.h"

namespace {

// Zero until the entry cuts the tail, so that it costs no initialised data.
Text gCommandTail = {nullptr, 0};

} // namespace

Text CommandTail(void) {
  if (gCommandTail.bytes == nullptr) return Text{"", 0};
  return gCommandTail;
}

extern "C" void ProcessEntry(void) {
  STARTUPINFOA info = {};
  info.cb = sizeof info;
  info.dwFlags = 0;
  GetStartupInfoA(&info);
  uint32_t show = ShowStateOf(info);

  LPSTR tail = const_cast<LPSTR>(CutCommandTail(GetCommandLineA()));
  gCommandTail = TextBeforeZero(tail);

  HINSTANCE instance = GetModuleHandleA(nullptr);

  // The shared state starts in its initial condition: CallLock free, and the
  // program's own tables empty, which static initialisation already gives.
  gCallLock.word = 0;

  WINMAIN(instance, nullptr, tail, static_cast<int>(show));
  if (kExitStep != nullptr) kExitStep();
  ExitProcess(0);
}
