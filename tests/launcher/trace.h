// SPDX-License-Identifier: Zlib
// The system calls a run made, as the layer's fault seam traced them.
#ifndef TESTS_LAUNCHER_TRACE_H
#define TESTS_LAUNCHER_TRACE_H

#include "platform/posix/seam.h"

#include <vector>

// The calls of the layer since the last reset, without the memory requests.
inline std::vector<SeamCall> Trace() {
  const SeamCall* trace = nullptr;
  uint32_t n = SeamTrace(&trace);
  std::vector<SeamCall> calls;
  for (uint32_t i = 0; i < n; i++)
    if (trace[i] != kSeamHeapAlloc) calls.push_back(trace[i]);
  return calls;
}

#endif
