// SPDX-License-Identifier: Zlib
// A "shortcut" tool that does nothing at all, for timing what starts it (this
// file calls the Windows API directly). pinlink.exe and its floor start this
// same tool, found beside them.
#include <windows.h>

void ProcessEntry(void) {
  ExitProcess(0);
}
