// SPDX-License-Identifier: Zlib
// Child processes: the command-line buffer, the start and the wait.
#include "launcher/launch.h"

#include "launcher/copy.h"
#include "platform/api.h"

char* CopyCommandLine(Text command, ErrorSlot& slot) {
  if (command.length >= kCommandLineLimit) {
    RecordFailure(slot, kFailBadCall);
    return nullptr;
  }
  char* line = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, command.length + 1));
  if (line == nullptr) {
    RecordFailure(slot, kFailOutOfMemory);
    return nullptr;
  }
  CopyBytes(line, command.bytes, command.length);
  line[command.length] = 0;
  return line;
}

void ReleaseCommandLine(char* line) {
  if (line != nullptr) HeapFree(GetProcessHeap(), 0, line);
}

namespace {

// Starts the child; true when a process exists. Its records are filled in.
bool Start(char* line, WORD show, PROCESS_INFORMATION& process, ErrorSlot& slot) {
  STARTUPINFOA startup = {};
  startup.cb = 68;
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

void LaunchChild(Text command, uint16_t style, ErrorSlot& slot) {
  const WORD show = static_cast<WORD>(style & kLaunchShowMask);
  const bool wait = (style & kLaunchWait) != 0;

  char* line = CopyCommandLine(command, slot);
  if (line == nullptr) return;
  PROCESS_INFORMATION process = {};
  bool started = Start(line, show, process, slot);
  ReleaseCommandLine(line);
  if (!started || !wait) return;
  // The wait has no time limit; its outcome changes nothing, so it is passed over.
  GuardedCall(WaitForSingleObject, process.hProcess, static_cast<DWORD>(INFINITE));
}
