// SPDX-License-Identifier: Zlib
// Child processes: the command-line buffer, the start and the wait.
#include "launcher/launch.h"

#include "platform/api.h"

namespace {

// Starts the child; true when a process exists. Its records are filled in.
bool Start(char* line, WORD show, PROCESS_INFORMATION& process, ErrorSlot& slot) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  // No application name: the system itself finds the program for the first
  // word of the command line. The child inherits no handles and gets this
  // process's environment and current directory.
  Guarded<BOOL> started = GuardedCall(
      CreateProcessA, static_cast<LPCSTR>(nullptr), static_cast<LPSTR>(line),
      static_cast<LPSECURITY_ATTRIBUTES>(nullptr), static_cast<LPSECURITY_ATTRIBUTES>(nullptr),
      static_cast<BOOL>(FALSE), static_cast<DWORD>(0), static_cast<LPVOID>(nullptr),
      static_cast<LPCSTR>(nullptr), &startup, &process);
  if (started.failed) {
    RecordFailure(slot, started.kind);
    return false;
  }
  // A code of 40 or more counts as success by the code alone, yet a FALSE
  // result means that no process exists (a file that is no program leaves 193,
  // for one). Such a start is a failure too, and there is nothing to wait for.
  if (!started.result) {
    RecordFailure(slot, kFailFileNotFound);
    return false;
  }
  return true;
}

} // namespace

void LaunchChild(char* line, uint32_t length, uint16_t style, ErrorSlot& slot) {
  const WORD show = static_cast<WORD>(style & kLaunchShowMask);
  const bool wait = (style & kLaunchWait) != 0;

  if (length >= kCommandLineLimit) {
    RecordFailure(slot, kFailBadCall);
    return;
  }
  PROCESS_INFORMATION process = {};
  if (!Start(line, show, process, slot) || !wait) return;
  // The wait has no time limit; its outcome changes nothing, so it is passed over.
  GuardedCall(WaitForSingleObject, process.hProcess, static_cast<DWORD>(INFINITE));
}
