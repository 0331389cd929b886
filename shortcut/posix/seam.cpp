// SPDX-License-Identifier: Zlib
// Linux side of the tool: the fault seam's table. Plain data, no system calls.
#include "shortcut/posix/seam.h"

namespace shortcut {
namespace {

struct Armed {
  unsigned left; // calls to go until the one that fails; 0 when none is armed
  int code;
};

Armed gArmed[kToolCallCount] = {};

} // namespace

void ToolSeamFailAt(ToolCall call, unsigned nth, int code) {
  gArmed[call] = Armed{nth, code};
}

bool ToolSeamHit(ToolCall call, int* code) {
  Armed& armed = gArmed[call];
  if (armed.left == 0 || --armed.left != 0) return false;
  *code = armed.code;
  return true;
}

} // namespace shortcut
