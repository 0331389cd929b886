// SPDX-License-Identifier: Zlib
// Linux side of the tool: the fault seam's table. Plain data, no system calls.
#include "shortcut/posix/seam.h"

namespace shortcut {

bool gToolSeamArmed = false;
FaultSeam gToolSeam[kToolCallCount] = {};

void ToolSeamFailAt(ToolCall call, unsigned nth, int code) {
  gToolSeamArmed = true;
  FaultSeamArm(&gToolSeam[call], nth, static_cast<uint32_t>(code));
}

} // namespace shortcut
