// SPDX-License-Identifier: Zlib
// The Win32 ANSI surface of the programs: the one header they include.
// On Windows it is the system's own API; elsewhere it is our POSIX layer,
// which implements the same calls under the same names with Windows semantics.
#ifndef PLATFORM_API_H
#define PLATFORM_API_H

#if defined(_WIN32)
#include "win/api.h"
#else
#include "posix/api.h"
#endif
#include "path.h"

// The system's limit on a command line: 32,767 characters, the terminating
// zero included.
enum : uint32_t { kCommandLineLimit = 32767 };

// The start-up record is the system's own: 68 bytes where pointers take 4.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOA) == 68, "STARTUPINFOA is not 68 bytes");

#endif
