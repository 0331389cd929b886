// SPDX-License-Identifier: Zlib
// POSIX side: the handle table. Handles are small multiples of four, as on
// Windows, so that no handle is null and none reads as negative.
#include "platform/posix/internal.h"
#include "platform/spin_lock.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum : uint32_t { kHandleCapacity = 1024 };

HandleEntry gHandles[kHandleCapacity];

// Guards the table for the few instructions of a lookup or change. The
// programs run one thread, so it never waits, and it needs no call into the C
// library.
SpinLock gHandleLock = {0};

HANDLE HandleOfIndex(uint32_t index) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((index + 1) * 4));
}

HandleEntry* EntryOf(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value % 4 != 0 || value / 4 > kHandleCapacity) return nullptr;
  HandleEntry* entry = &gHandles[value / 4 - 1];
  return entry->kind == kHandleFree ? nullptr : entry;
}

} // namespace

HANDLE HandleOpen(HandleKind kind, int fd, pid_t pid, DWORD fileType) {
  TakeLock(gHandleLock);
  for (uint32_t i = 0; i < kHandleCapacity; i++) {
    if (gHandles[i].kind != kHandleFree) continue;
    gHandles[i] = HandleEntry{kind, fd, pid, false, 0, fileType, 0};
    ReleaseLock(gHandleLock);
    return HandleOfIndex(i);
  }
  ReleaseLock(gHandleLock);
  SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return INVALID_HANDLE_VALUE;
}

HandleEntry* HandleAny(HANDLE handle) {
  TakeLock(gHandleLock);
  HandleEntry* entry = EntryOf(handle);
  ReleaseLock(gHandleLock);
  return entry;
}

HandleEntry* HandleLookup(HANDLE handle, HandleKind kind) {
  HandleEntry* entry = HandleAny(handle);
  if (entry == nullptr || entry->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry;
}

void HandleRelease(HANDLE handle) {
  TakeLock(gHandleLock);
  HandleEntry* entry = EntryOf(handle);
  if (entry != nullptr) entry->kind = kHandleFree;
  ReleaseLock(gHandleLock);
}

BOOL CloseHandle(HANDLE handle) {
  if (SeamFails(kSeamCloseHandle)) return FALSE;
  HandleEntry* entry = HandleAny(handle);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int error = 0;
  if (entry->kind == kHandleFile && close(entry->fd) != 0) error = errno;
  // A child that has ended but was never waited for is reaped here, so that
  // closing its last handle leaves no zombie behind, as on Windows.
  if (entry->kind == kHandleProcess && !entry->exited) waitpid(entry->pid, nullptr, WNOHANG);
  HandleRelease(handle);
  // close() releases the descriptor even when it reports an error, and so does
  // Windows with the handle: the error is passed on, the handle is gone.
  if (error != 0 && error != EINTR) {
    SetLastErrno(error);
    return FALSE;
  }
  return TRUE;
}
