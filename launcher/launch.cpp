// Child processes: the command-line buffer, the start and the wait.
#include "launcher/launch.h"

#include "platform/api.h"

uint32_t CopyCommandLine(Text command, CommandLineBuffer& buffer) {
  uint32_t length = command.length < kCommandCapacity ? command.length : kCommandCapacity;
  for (uint32_t i = 0; i < length; i++)
    buffer.bytes[i] = command.bytes[i];
  buffer.bytes[length] = 0;
  return length;
}

void LaunchChild(Text command, uint16_t style, ErrorSlot& slot) {
  const WORD show = static_cast<WORD>(style & kLaunchShowMask);
  const bool wait = (style & kLaunchWait) != 0;

  PROCESS_INFORMATION process = {};
  STARTUPINFOA startup = {};
  CommandLineBuffer line;
  CopyCommandLine(command, line);
  startup.cb = 68;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;

  // No application name: the system itself finds the program for the first
  // word of the command line. The child inherits no handles and gets this
  // process's environment and current directory.
  Guarded<BOOL> started = GuardedCall(
      CreateProcessA, static_cast<LPCSTR>(nullptr), static_cast<LPSTR>(line.bytes),
      static_cast<LPSECURITY_ATTRIBUTES>(nullptr), static_cast<LPSECURITY_ATTRIBUTES>(nullptr),
      static_cast<BOOL>(FALSE), static_cast<DWORD>(0), static_cast<LPVOID>(nullptr),
      static_cast<LPCSTR>(nullptr), &startup, &process);
  if (started.failed) {
    RecordFailure(slot, started.kind);
    return;
  }
  // A code of 40 or more counts as success by the code alone, yet a FALSE
  // result means that no process exists (a file that is no program leaves 193,
  // for one). Such a start is a failure too, and there is nothing to wait for.
  if (!started.result) {
    RecordFailure(slot, kFailFileNotFound);
    return;
  }
  if (!wait) return;
  // The wait has no time limit; its outcome changes nothing, so it is passed over.
  GuardedCall(WaitForSingleObject, process.hProcess, static_cast<DWORD>(INFINITE));
}
