// SPDX-License-Identifier: Zlib
// Linux side of the tool: its fault seam, for tests only, over the shared
// counter of platform/fault_seam.h. A test can make the Nth call of one
// system call that the save makes fail with a chosen code (errno), or, for
// write, with the code 0, take no byte and set nothing. Production code never
// arms it, so the only cost there is one test per call.
#ifndef SHORTCUT_POSIX_SEAM_H
#define SHORTCUT_POSIX_SEAM_H

#include "platform/fault_seam.h"

namespace shortcut {

enum ToolCall { kToolWrite, kToolCallCount };

// Makes the nth call (1 = the next one) of that call from now on fail with
// the code; 0 disarms it.
void ToolSeamFailAt(ToolCall call, unsigned nth, int code);

// Set by the first ToolSeamFailAt; until then no call is counted.
extern bool gToolSeamArmed;
extern FaultSeam gToolSeam[kToolCallCount];

// Called before each such call. True when this one must fail; *code then
// holds the code to give.
inline bool ToolSeamHit(ToolCall call, int* code) {
  uint32_t armed = 0;
  if (!gToolSeamArmed || !FaultSeamHit(&gToolSeam[call], &armed)) return false;
  *code = static_cast<int>(armed);
  return true;
}

} // namespace shortcut

#endif
