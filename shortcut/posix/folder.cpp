// SPDX-License-Identifier: Zlib
// Linux side of the tool: the lock of an entry's folder, and reading the file
// at the entry's name.
#include "shortcut/posix/folder.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "shortcut/posix/seam.h"

namespace shortcut {

char head[kHeadSize];

namespace {

// Interrupts the wait for the lock; the lock's caller sees EINTR.
void Wake(int) {}

} // namespace

bool LockFolder(int dir, const char* folder, Message* error) {
  struct sigaction wake = {};
  struct sigaction old = {};
  wake.sa_handler = Wake;
  sigaction(SIGALRM, &wake, &old);
  alarm(kLockSeconds);
  int code = 0;
  const bool locked =
      ToolSeamHit(kToolFlock, &code) ? (errno = code, false) : flock(dir, LOCK_EX) == 0;
  code = errno;
  alarm(0);
  sigaction(SIGALRM, &old, nullptr);
  if (locked) return true;
  if (code != EINTR) return Fail(error, "cannot lock ", folder, ": ", strerror(code));
  char seconds[16];
  snprintf(seconds, sizeof seconds, "%u", kLockSeconds);
  return Fail(error, "cannot write in ", folder, ": another run kept it locked for ", seconds,
              " seconds");
}

bool FailAt(Message* error, const char* what, const char* folder, const char* name, const char* why,
            const char* more) {
  Fail(error, what, folder, strcmp(folder, "/") == 0 ? "" : "/", name, ": ");
  Append(error, why);
  Append(error, more);
  return false;
}

ssize_t ReadHead(int fd) {
  size_t done = 0;
  while (done < sizeof head) {
    const ssize_t n = read(fd, head + done, sizeof head - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

} // namespace shortcut
