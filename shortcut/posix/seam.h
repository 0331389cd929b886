// SPDX-License-Identifier: Zlib
// Linux side of the tool: its fault seam, for tests only. A test can make the
// Nth call of one system call that the save makes fail with a chosen code
// (errno), or, for write, with the code 0, take no byte and set nothing.
// Production code never arms it, so the only cost there is one test per call.
#ifndef SHORTCUT_POSIX_SEAM_H
#define SHORTCUT_POSIX_SEAM_H

namespace shortcut {

enum ToolCall { kToolWrite, kToolFlock, kToolCallCount };

// Makes the nth call (1 = the next one) of that call from now on fail with
// the code; 0 disarms it.
void ToolSeamFailAt(ToolCall call, unsigned nth, int code);

// Called before each such call. True when this one must fail; *code then
// holds the code to give.
bool ToolSeamHit(ToolCall call, int* code);

} // namespace shortcut

#endif
