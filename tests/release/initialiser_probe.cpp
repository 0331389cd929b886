// SPDX-License-Identifier: Zlib
// A program whose global needs a dynamic initialiser, which the link refuses.
#include "platform/api.h"

namespace {
// The first byte of the command line is known only when the process runs, so
// the compiler sets this global up in an initialiser that it lists in .ctors.
const char gFirst = GetCommandLineA()[0];
} // namespace

extern "C" void ProcessEntry() {
  ExitProcess(static_cast<UINT>(gFirst));
}
