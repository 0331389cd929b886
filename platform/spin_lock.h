// SPDX-License-Identifier: Zlib
// The one spin lock of the system: a 32-bit word, 0 free, -1 held.
#ifndef PLATFORM_SPIN_LOCK_H
#define PLATFORM_SPIN_LOCK_H

#include <stdint.h>

// Compiler atomics only, no operating-system call, so the frame, the programs
// and the POSIX layer can all hold it.
struct SpinLock {
  int32_t word;
};

// Exchanges -1 into the word until the old value was 0, with a full barrier and
// without pausing or yielding: the programs run one thread, so it never waits.
inline void TakeLock(SpinLock& lock) {
  while (__atomic_exchange_n(&lock.word, -1, __ATOMIC_SEQ_CST) != 0) {
  }
}

// Stores 0 with release order: whatever the holder wrote is seen by the next.
inline void ReleaseLock(SpinLock& lock) {
  __atomic_store_n(&lock.word, 0, __ATOMIC_RELEASE);
}

#endif
