// SPDX-License-Identifier: Zlib
// Guarded system calls: CallLock, the error mode around each call, and the
// classification of last-error codes.
#include "frame/guard.h"

SpinLock gCallLock = {0};

namespace {

// The error mode in force before the guarded call in progress; only touched
// while CallLock is held.
UINT gSavedErrorMode = 0;

const UINT kGuardErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

// The failure kind of each last-error code from 1 to 39, indexed by code - 1.
const uint8_t kKindOfCode[39] = {
    kFailBadCall,           // 1 invalid function
    kFailFileNotFound,      // 2 file not found
    kFailPathNotFound,      // 3 path not found
    kFailTooManyFiles,      // 4 too many open files
    kFailPermissionDenied,  // 5 access denied
    kFailBadChannel,        // 6 invalid handle
    kFailOutOfMemory,       // 7 memory blocks destroyed
    kFailOutOfMemory,       // 8 not enough memory
    kFailOutOfMemory,       // 9 invalid memory block
    kFailBadCall,           // 10 bad environment
    kFailBadCall,           // 11 bad format
    kFailBadMode,           // 12 invalid access
    kFailBadCall,           // 13 invalid data
    kFailOutOfMemory,       // 14 out of memory
    kFailDeviceUnavailable, // 15 invalid drive
    kFailPathAccess,        // 16 current directory cannot be removed
    kFailPathAccess,        // 17 not the same device
    kFailFileNotFound,      // 18 no more files
    kFailPermissionDenied,  // 19 write protected
    kFailDeviceUnavailable, // 20 unknown unit
    kFailNotReady,          // 21 device not ready
    kFailDeviceIo,          // 22 unknown command
    kFailDeviceIo,          // 23 data error (CRC)
    kFailDeviceIo,          // 24 bad request length
    kFailDeviceIo,          // 25 seek error
    kFailDeviceIo,          // 26 not a disk of the system
    kFailDeviceIo,          // 27 sector not found
    kFailDeviceIo,          // 28 printer out of paper
    kFailDeviceIo,          // 29 write fault
    kFailDeviceIo,          // 30 read fault
    kFailDeviceIo,          // 31 general failure
    kFailPermissionDenied,  // 32 sharing violation
    kFailPermissionDenied,  // 33 lock violation
    kFailNotReady,          // 34 wrong disk
    kFailInternal,          // 35 reserved
    kFailTooManyFiles,      // 36 sharing buffer exceeded
    kFailInternal,          // 37 reserved
    kFailPastEnd,           // 38 end of file reached
    kFailDiskFull,          // 39 disk full
};

} // namespace

void RecordFailure(ErrorSlot& slot, uint8_t kind) {
  slot = static_cast<ErrorSlot>(0x8000u | (kind == 0 ? uint8_t{kFailInternal} : kind));
}

uint8_t FailureKindOf(DWORD code) {
  if (code == 0 || code >= 40) return 0;
  return kKindOfCode[code - 1];
}

void GuardEnter(void) {
  TakeLock(gCallLock);
  gSavedErrorMode = SetErrorMode(kGuardErrorMode);
  SetLastError(0);
}

// The code is read first: nothing may come between the function and
// GetLastError, neither call of SetErrorMode nor the release of the lock.
uint8_t GuardLeave(void) {
  DWORD code = GetLastError();
  SetErrorMode(gSavedErrorMode);
  ReleaseLock(gCallLock);
  return FailureKindOf(code);
}
