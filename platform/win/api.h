// SPDX-License-Identifier: Zlib
// Windows side: only the system's own headers and what the programs need beside them.
#ifndef PLATFORM_WIN_API_H
#define PLATFORM_WIN_API_H

#define WIN32_LEAN_AND_MEAN
#include <shlobj.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>
// After windows.h, which it builds on: the shell's command-line splitter.
#include <shellapi.h>

// Marks the programs' main routine as the executable's export.
#define PLATFORM_EXPORT __attribute__((dllexport))

// The process entry, supplied by the frame. The linker makes it the image's raw
// entry point, so no C runtime start-up code runs before it.
extern "C" void ProcessEntry(void);

#endif
