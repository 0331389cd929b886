// SPDX-License-Identifier: Zlib
// The start of the tool: the current directory, read right before the command
// is composed, and the child's start and wait.
#include "launcher/pinlink.h"

#include "platform/api.h"

namespace {

// One guarded read into capacity bytes. *result is the directory's length when
// it fitted, else the size it needs, zero included.
bool ReadInto(char* out, DWORD capacity, DWORD* result, ErrorSlot& slot) {
  Guarded<DWORD> call = GuardedCall(GetCurrentDirectoryA, capacity, out);
  if (call.failed) {
    RecordFailure(slot, call.kind);
    return false;
  }
  // A success by the last-error code alone proves nothing: 0 wrote nothing.
  if (call.result == 0) {
    RecordFailure(slot, kFailPathAccess);
    return false;
  }
  *result = call.result;
  return true;
}

// Starts the child; true when a process exists, whatever its code says.
bool Start(char* line, WORD show, PROCESS_INFORMATION& process, ErrorSlot& slot) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  // No application name: the system finds the program for the command's first
  // word. No handles are inherited; environment and directory are ours.
  Guarded<BOOL> started = GuardedCall(
      CreateProcessA, static_cast<LPCSTR>(nullptr), static_cast<LPSTR>(line),
      static_cast<LPSECURITY_ATTRIBUTES>(nullptr), static_cast<LPSECURITY_ATTRIBUTES>(nullptr),
      static_cast<BOOL>(FALSE), static_cast<DWORD>(0), static_cast<LPVOID>(nullptr),
      static_cast<LPCSTR>(nullptr), &startup, &process);
  // A start can succeed and still leave a code of 1 to 39 (Wine leaves 2 from
  // its search for the program): recorded as the code says, but a process
  // that exists is waited for, so that the caller never sees pinlink end
  // before the tool has.
  if (started.failed) {
    RecordFailure(slot, started.kind);
    return started.result && process.hProcess != nullptr;
  }
  // A code of 40 or more passes as success by the code alone, yet FALSE means
  // no process exists (193 for a file that is no program).
  if (!started.result) {
    RecordFailure(slot, kFailFileNotFound);
    return false;
  }
  return true;
}

} // namespace

// A directory past the 260 bytes is read again into a block of the size the
// system asked for; one that grew in between counts as unreadable.
bool ReadCurrentDirectory(DirectoryBuffer& buffer, Text* directory, ErrorSlot& slot) {
  DWORD result = 0;
  if (!ReadInto(buffer.bytes, sizeof buffer.bytes, &result, slot)) return false;
  if (result < sizeof buffer.bytes) {
    *directory = Text{buffer.bytes, result};
    return true;
  }
  const DWORD needed = result;
  buffer.large = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, needed));
  if (buffer.large == nullptr) {
    RecordFailure(slot, kFailOutOfMemory);
    return false;
  }
  if (!ReadInto(buffer.large, needed, &result, slot)) return false;
  if (result >= needed) {
    RecordFailure(slot, kFailPathAccess);
    return false;
  }
  *directory = Text{buffer.large, result};
  return true;
}

void ReleaseDirectoryBuffer(DirectoryBuffer& buffer) {
  if (buffer.large != nullptr) HeapFree(GetProcessHeap(), 0, buffer.large);
  buffer.large = nullptr;
}

// No character of an ANSI code page takes less than a byte, so the limit in
// characters holds for the bytes. Nothing the child leaves (its handles, the
// wait's outcome, its exit code) is used; the system reclaims the handles.
void LaunchChild(char* line, uint32_t length, uint16_t style, ErrorSlot& slot) {
  const WORD show = static_cast<WORD>(style & kLaunchShowMask);
  const bool wait = (style & kLaunchWait) != 0;

  if (length >= kCommandLineLimit) {
    RecordFailure(slot, kFailBadCall);
    return;
  }
  PROCESS_INFORMATION process = {};
  if (!Start(line, show, process, slot) || !wait) return;
  GuardedCall(WaitForSingleObject, process.hProcess, static_cast<DWORD>(INFINITE));
}
