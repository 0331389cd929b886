// SPDX-License-Identifier: Zlib
// POSIX side: opening a name under a disposition, following dangling links,
// and the lease that tells whether another process has the file open.
#include "platform/posix/open.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lease that another process's open breaks makes the kernel send SIGIO to
// its holder, and SIGIO ends a process by default. The lease here is held for
// two system calls only, yet an open that falls between them must not end the
// program: SIGIO is ignored from the first lease on. Children get it back at
// their start (LeaseBreaksIgnored).
bool gLeaseBreaksIgnored = false;

void IgnoreLeaseBreaks(void) {
  if (__atomic_exchange_n(&gLeaseBreaksIgnored, true, __ATOMIC_ACQ_REL)) return;
  signal(SIGIO, SIG_IGN);
}

// Puts the name that the symbolic link at path leads to in place of path:
// its target, read against the link's own directory when it is relative.
// Returns 0, or the errno that stops it.
int FollowLink(char* path) {
  char target[PATH_MAX];
  ssize_t n = readlink(path, target, sizeof target - 1);
  if (n < 0) return errno;
  target[n] = 0;
  char* slash = strrchr(path, '/');
  size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
  if (keep + static_cast<size_t>(n) >= PATH_MAX) return ENAMETOOLONG;
  memcpy(path + keep, target, static_cast<size_t>(n) + 1);
  return 0;
}

bool IsLink(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes a descriptor that counts as no opener of the file: an O_PATH one for
// the same file, in place of fd. Without /proc the descriptor stays as it is.
int AsPathDescriptor(int fd) {
  char proc[32] = "/proc/self/fd/";
  *PutDecimal(proc + strlen(proc), static_cast<unsigned>(fd)) = 0;
  int path = open(proc, O_PATH | O_CLOEXEC);
  if (path < 0) return fd;
  close(fd);
  return path;
}

} // namespace

int OpenByDisposition(char* path, int flags, DWORD disposition, mode_t mode, bool noData,
                      bool* existed, int* error) {
  bool mayCreate =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool mayOpen = disposition != CREATE_NEW;
  int openFlags = noData ? O_PATH | O_CLOEXEC : flags;
  // Opening an existing file and creating a new one race with other processes;
  // a few rounds settle it. Each link followed takes a round of its own, up to
  // the system's own limit of links in one name.
  const int kRaceRounds = 8, kLinkLimit = 40;
  for (int round = 0, links = 0; round < kRaceRounds; round++) {
    if (mayOpen) {
      int fd = open(path, openFlags);
      if (fd >= 0) {
        *existed = true;
        return fd;
      }
      if (errno != ENOENT || !mayCreate) {
        *error = errno;
        return -1;
      }
    }
    int fd = open(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      *existed = false;
      return noData ? AsPathDescriptor(fd) : fd;
    }
    if (errno != EEXIST || !mayOpen) {
      *error = errno;
      return -1;
    }
    // The name exists, yet opening it found nothing: a link to a name that
    // does not exist, or a file removed in between.
    if (IsLink(path)) {
      if (++links > kLinkLimit) {
        *error = ELOOP;
        return -1;
      }
      *error = FollowLink(path);
      if (*error != 0) return -1;
      round--;
    }
  }
  *error = EAGAIN;
  return -1;
}

bool OpenedElsewhere(int fd) {
  IgnoreLeaseBreaks();
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

bool LeaseBreaksIgnored(void) {
  return __atomic_load_n(&gLeaseBreaksIgnored, __ATOMIC_ACQUIRE);
}
