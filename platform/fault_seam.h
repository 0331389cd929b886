// SPDX-License-Identifier: Zlib
// The one shape of a fault seam, for tests only: a counter for each seamed
// call, and the Nth call from the arming fails with a chosen code. The layer
// and the Linux tool each keep their own list of calls over it; header only
// and without system headers, since the tool does not link the layer.
#ifndef PLATFORM_FAULT_SEAM_H
#define PLATFORM_FAULT_SEAM_H

#include <stdint.h>

struct FaultSeam {
  uint32_t calls;  // calls counted since the last clear
  uint32_t failAt; // the count of the call that fails; 0 when none is armed
  uint32_t code;   // the code that call gives
};

// Forgets the calls counted and any armed fault.
inline void FaultSeamClear(FaultSeam* seam) {
  __atomic_store_n(&seam->calls, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&seam->failAt, 0, __ATOMIC_RELAXED);
  seam->code = 0;
}

// Makes the nth call (1 = the next one) from now on fail with the code; 0
// disarms it.
inline void FaultSeamArm(FaultSeam* seam, uint32_t nth, uint32_t code) {
  seam->code = code;
  const uint32_t calls = __atomic_load_n(&seam->calls, __ATOMIC_RELAXED);
  __atomic_store_n(&seam->failAt, nth == 0 ? 0 : calls + nth, __ATOMIC_RELEASE);
}

inline uint32_t FaultSeamCalls(const FaultSeam* seam) {
  return __atomic_load_n(&seam->calls, __ATOMIC_RELAXED);
}

// Counts one call; true when it is the armed one, *code then holding its
// code. Atomic, since the layer is called from several threads at once: each
// call gets a count of its own and an armed fault fires for exactly one call.
inline bool FaultSeamHit(FaultSeam* seam, uint32_t* code) {
  const uint32_t calls = __atomic_add_fetch(&seam->calls, 1, __ATOMIC_RELAXED);
  uint32_t failAt = __atomic_load_n(&seam->failAt, __ATOMIC_ACQUIRE);
  if (failAt == 0 || calls != failAt) return false;
  if (!__atomic_compare_exchange_n(&seam->failAt, &failAt, 0, false, __ATOMIC_ACQ_REL,
                                   __ATOMIC_RELAXED))
    return false;
  *code = seam->code;
  return true;
}

#endif
