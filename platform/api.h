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

#endif
