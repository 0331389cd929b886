// SPDX-License-Identifier: Zlib
// Guarded system calls and the recording of failures.
#ifndef FRAME_GUARD_H
#define FRAME_GUARD_H

#include "platform/api.h"
#include "platform/spin_lock.h"

// The record of a routine's most recent failure: bit 15 set once a failure was
// recorded, the failure kind in the low byte. Each routine activation owns one,
// starting at 0, and hands it down to the operations that run on its behalf.
typedef uint16_t ErrorSlot;

// Failure kinds. No code tells one kind from another; they only say what sort
// of failure a slot holds. The low ones come from the last-error table.
enum FailureKind : uint8_t {
  kFailBadCall = 5,
  kFailOutOfMemory = 7,
  kFailInternal = 51,
  kFailBadChannel = 52,
  kFailFileNotFound = 53,
  kFailBadMode = 54,
  kFailAlreadyOpen = 55,
  kFailDeviceIo = 57,
  kFailDiskFull = 61,
  kFailPastEnd = 62,
  kFailBadName = 64,
  kFailTooManyFiles = 67,
  kFailDeviceUnavailable = 68,
  kFailPermissionDenied = 70,
  kFailNotReady = 71,
  kFailPathAccess = 75,
  kFailPathNotFound = 76,
};

// Writes 0x8000 plus the kind into the slot; kind 0 becomes kFailInternal.
void RecordFailure(ErrorSlot& slot, uint8_t kind);

// The failure kind of a last-error code: 0 for codes that count as success
// (0 and everything from 40 up), a non-zero kind for each code from 1 to 39.
uint8_t FailureKindOf(DWORD code);

template <typename R> struct Guarded {
  R result;    // what the function returned, unchanged
  bool failed; // decided by the last-error code alone
  uint8_t kind;
};

// The lock held across each guarded call, from before the error mode changes
// until after it is restored. Exposed for tests that hold it from outside.
extern SpinLock gCallLock;

// The halves of a guarded call around the function itself. GuardEnter takes
// CallLock, sets the error mode to 0x8001 and clears the last-error code.
// GuardLeave, called right after the function, reads the last-error code,
// restores the saved error mode, releases CallLock and returns the code's
// failure kind. Kept out of line, they are shared by every guarded call.
void GuardEnter(void);
uint8_t GuardLeave(void);

// Calls fn(args...) exactly once with the system's critical-error and
// file-not-found boxes suppressed, and classifies the last-error code that the
// call left. The code is cleared just before the call, so a stale code from an
// earlier call cannot make a successful call look failed.
template <typename R, typename... P, typename... A>
Guarded<R> GuardedCall(R(WINAPI* fn)(P...), A... args) {
  GuardEnter();
  R result = fn(args...);
  uint8_t kind = GuardLeave();
  return Guarded<R>{result, kind != 0, kind};
}

#endif
