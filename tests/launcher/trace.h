// SPDX-License-Identifier: Zlib
// The system calls a run made, as the layer's fault seam traced them.
#ifndef TESTS_LAUNCHER_TRACE_H
#define TESTS_LAUNCHER_TRACE_H

#include "platform/posix/seam.h"

#include <vector>

// The calls of the layer since the last reset, without the memory requests.
// A run of IsDBCSLeadByte calls, one for each byte of a path walked by its
// characters, stands as one entry: SeamCalls counts them.
inline std::vector<SeamCall> Trace() {
  const SeamCall* trace = nullptr;
  uint32_t n = SeamTrace(&trace);
  std::vector<SeamCall> calls;
  for (uint32_t i = 0; i < n; i++) {
    if (trace[i] == kSeamHeapAlloc) continue;
    if (trace[i] == kSeamIsDBCSLeadByte && !calls.empty() && calls.back() == trace[i]) continue;
    calls.push_back(trace[i]);
  }
  return calls;
}

#endif
