// SPDX-License-Identifier: Zlib
// POSIX side: opening a name under a disposition, following links where the
// rule of shared folders allows, and the lease that tells whether another
// process has the file open.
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

bool IsLinkDescriptor(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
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

// The rule by which the kernel's fs.protected_symlinks guards shared folders,
// applied here whatever that setting is: a link that lies in a sticky,
// world-writable folder is followed only by its owner or when the folder's
// owner owns it too. Anyone may plant a link in such a folder (/tmp), and one
// that another user planted would otherwise send a write to a file of the
// caller's choosing. path names the link itself; a name that is no link
// passes.
bool MayFollow(const char* path) {
  struct stat link;
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  if (link.st_uid == geteuid()) return true;
  char folder[PATH_MAX];
  const char* slash = strrchr(path, '/');
  size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
  if (length == 0) {
    folder[0] = '.';
    folder[1] = 0;
  } else if (Join(folder, sizeof folder, {{path, length}}) == nullptr) {
    return false;
  }
  struct stat st;
  if (stat(folder, &st) != 0) return false;
  bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == st.st_uid;
}

// The same rule for each link of the chain that starts at path: the kernel
// follows them all. The names are read only to judge the links; the open
// itself goes through the name it was given.
bool MayFollowChain(const char* path) {
  const int kLinkLimit = 40; // the kernel's own limit of links in one name
  char hop[PATH_MAX];
  if (Join(hop, sizeof hop, {PieceOf(path)}) == nullptr) return false;
  for (int links = 0; links < kLinkLimit; links++) {
    if (!MayFollow(hop)) return false;
    char target[PATH_MAX];
    ssize_t n = readlink(hop, target, sizeof target);
    if (n < 0 || n == static_cast<ssize_t>(sizeof target)) return true;
    // A relative target is read against the folder that holds the link.
    char* slash = strrchr(hop, '/');
    size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - hop) + 1;
    char next[PATH_MAX];
    if (Join(next, sizeof next, {{hop, keep}, {target, static_cast<size_t>(n)}}) == nullptr)
      return true;
    Join(hop, sizeof hop, {PieceOf(next)});
  }
  return true;
}

// Opens the file that the link at path leads to, once the rule above allows
// it. A link to a name that does not exist is followed by the kernel itself
// where the disposition may create: O_CREAT without O_EXCL makes the file the
// link leads to, through every link of a chain, so the layer never opens a
// path that it read. Returns the descriptor or -1 with *error set.
int OpenThroughLink(const char* path, int flags, int openFlags, bool mayCreate, mode_t mode,
                    bool noData, bool* existed, int* error) {
  if (!MayFollowChain(path)) {
    *error = EACCES;
    return -1;
  }
  int fd = open(path, openFlags);
  if (fd >= 0) {
    *existed = true;
    return fd;
  }
  if (errno != ENOENT || !mayCreate) {
    *error = errno;
    return -1;
  }
  fd = open(path, flags | O_CREAT, mode);
  if (fd < 0) {
    // The link leads into a folder that does not exist.
    *error = errno == ENOENT ? ENOTDIR : errno;
    return -1;
  }
  // Another process may have made the file between the two opens; this open
  // then reports a new file where it found one.
  *existed = false;
  return noData ? AsPathDescriptor(fd) : fd;
}

} // namespace

int OpenByDisposition(const char* path, int flags, DWORD disposition, mode_t mode, bool noData,
                      bool* existed, int* error) {
  bool mayCreate =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool mayOpen = disposition != CREATE_NEW;
  int openFlags = noData ? O_PATH | O_CLOEXEC : flags;
  // Opening an existing file and creating a new one race with other processes;
  // a few rounds settle it. The first open follows no link, so that a name
  // that is a link is judged before anything behind it is opened; a file
  // that is no link costs nothing more.
  const int kRaceRounds = 8;
  for (int round = 0; round < kRaceRounds; round++) {
    if (mayOpen) {
      int fd = open(path, openFlags | O_NOFOLLOW);
      // O_PATH with O_NOFOLLOW opens the link itself rather than failing.
      if (fd >= 0 && noData && IsLinkDescriptor(fd)) {
        close(fd);
        fd = -1;
        errno = ELOOP;
      }
      if (fd >= 0) {
        *existed = true;
        return fd;
      }
      if (errno == ELOOP)
        return OpenThroughLink(path, flags, openFlags, mayCreate, mode, noData, existed, error);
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
    // A name that exists, yet the first open found nothing: a dangling link
    // (the next round meets it as a link) or a file made in between.
    if (errno != EEXIST || !mayOpen) {
      *error = errno;
      return -1;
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
