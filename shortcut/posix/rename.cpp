// SPDX-License-Identifier: Zlib
// Linux side of the tool: renameat2 with its flags. A C library from before
// the call had a wrapper (glibc 2.28) gets the system call itself.
#include "shortcut/posix/rename.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#ifndef RENAME_EXCHANGE
#include <sys/syscall.h>
#include <unistd.h>

#define RENAME_NOREPLACE (1 << 0)
#define RENAME_EXCHANGE (1 << 1)

static int renameat2(int from, const char* a, int to, const char* b, unsigned flags) {
  return static_cast<int>(syscall(SYS_renameat2, from, a, to, b, flags));
}
#endif

namespace shortcut {

int Exchange(int dir, const char* a, const char* b) {
  return renameat2(dir, a, dir, b, RENAME_EXCHANGE);
}

int MoveToFree(int dir, const char* from, const char* to) {
  return renameat2(dir, from, dir, to, RENAME_NOREPLACE);
}

bool FlagRefused(int code) {
  return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
}

} // namespace shortcut
