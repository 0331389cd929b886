// SPDX-License-Identifier: Zlib
// POSIX side: what the start-up code of a process and the code that starts
// child processes share.
#ifndef PLATFORM_POSIX_PROCESS_H
#define PLATFORM_POSIX_PROCESS_H

#include "platform/posix/api.h"

#include <stddef.h>

// A parent on this layer hands its child the start-up record and the exact
// command line through this variable, since POSIX passes only an argument
// vector. It names the parent's process ID: a child takes it only from its
// own parent, so that a grandchild that inherits it by way of another program
// never takes it for its own.
inline constexpr char kStartupVariable[] = "WIN32_LAYER_STARTUP";

// The program to run: the application name when one is given, else the first
// token of the command line, searched for when it holds no directory part.
// Puts its path in path; returns ERROR_SUCCESS or the code of the failure.
DWORD ResolveProgram(LPCSTR application, const char* token, char* path, size_t capacity);

#endif
