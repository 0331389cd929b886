// A process-wide spin lock of one 32-bit word: 0 free, -1 held.
#ifndef FRAME_LOCK_H
#define FRAME_LOCK_H

#include <stdint.h>

struct SpinLock {
  int32_t word;
};

// Exchanges -1 into the word until the old value was 0, with a full barrier and
// without pausing or yielding: the programs run one thread, so it never waits.
inline void TakeLock(SpinLock& lock) {
  while (__atomic_exchange_n(&lock.word, -1, __ATOMIC_SEQ_CST) != 0) {
  }
}

inline void ReleaseLock(SpinLock& lock) {
  __atomic_store_n(&lock.word, 0, __ATOMIC_RELEASE);
}

#endif
