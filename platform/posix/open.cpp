// SPDX-License-Identifier: Zlib
// POSIX side: opening a name under a disposition in the folder that was
// opened and judged, following links only where no one else may write that
// folder, and the lease that tells whether another process has the file open.
#include "platform/posix/open.h"
#include "platform/posix/internal.h"
#include "platform/posix/shared.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lease that another process's open breaks makes the kernel send SIGIO to
// its holder, and SIGIO ends a process by default. The lease here is held for
// two system calls only, yet an open that falls between them must not end the
// program: SIGIO is ignored from the first lease on. Children get it back at
// their start (CreateProcessA).
bool gLeaseBreaksIgnored = false;

void IgnoreLeaseBreaks(void) {
  if (__atomic_exchange_n(&gLeaseBreaksIgnored, true, __ATOMIC_ACQ_REL)) return;
  signal(SIGIO, SIG_IGN);
}

// The folder that holds a name, opened, and the name within it.
struct Folder {
  int fd;           // AT_FDCWD for a name without a folder part
  const char* name; // the last part of the path
  bool shared;      // others than the caller may write the folder
};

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
// itself goes through the name it was given. The chain ends at a name that is
// no link or does not exist; a link that cannot be read, or whose next name
// is too long to judge, is not followed: no length skips the rule.
bool MayFollowChain(const char* path) {
  const int kLinkLimit = 40; // the kernel's own limit of links in one name
  char hop[PATH_MAX];
  if (Join(hop, sizeof hop, {PieceOf(path)}) == nullptr) return false;
  for (int links = 0; links < kLinkLimit; links++) {
    if (!MayFollow(hop)) return false;
    char target[PATH_MAX];
    ssize_t n = readlink(hop, target, sizeof target);
    if (n < 0) return errno == EINVAL || errno == ENOENT;
    if (n == static_cast<ssize_t>(sizeof target)) return false;
    // A relative target is read against the folder that holds the link.
    char* slash = strrchr(hop, '/');
    size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - hop) + 1;
    char next[PATH_MAX];
    if (Join(next, sizeof next, {{hop, keep}, {target, static_cast<size_t>(n)}}) == nullptr)
      return false;
    Join(hop, sizeof hop, {PieceOf(next)});
  }
  return true;
}

// Opens the file that the link at the folder's name leads to, once the rule
// above allows it. A link to a name that does not exist is followed by the
// kernel itself where the disposition may create: O_CREAT without O_EXCL makes
// the file the link leads to, through every link of a chain, so the layer
// never opens a path that it read. Returns the descriptor or -1 with *error set.
int OpenThroughLink(const Folder& folder, const char* path, int flags, int openFlags,
                    bool mayCreate, mode_t mode, bool noData, bool* existed, int* error) {
  if (!MayFollowChain(path)) {
    *error = EACCES;
    return -1;
  }
  int fd = openat(folder.fd, folder.name, openFlags);
  if (fd >= 0) {
    *existed = true;
    return fd;
  }
  if (errno != ENOENT || !mayCreate) {
    *error = errno;
    return -1;
  }
  fd = openat(folder.fd, folder.name, flags | O_CREAT, mode);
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

// Opens the name in the folder under the disposition. The first open follows
// no link, so that a name that is a link is judged before anything behind it
// is opened; a file that is no link costs nothing more. In a folder that
// others may write, a link is never followed.
int OpenInFolder(const Folder& folder, const char* path, int flags, DWORD disposition, mode_t mode,
                 bool noData, bool* existed, int* error) {
  bool mayCreate =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool mayOpen = disposition != CREATE_NEW;
  int openFlags = noData ? O_PATH | O_CLOEXEC : flags;
  // Opening an existing file and creating a new one race with other
  // processes; a few rounds settle it.
  const int kRaceRounds = 8;
  for (int round = 0; round < kRaceRounds; round++) {
    if (mayOpen) {
      int fd = openat(folder.fd, folder.name, openFlags | O_NOFOLLOW);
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
      if (errno == ELOOP && folder.shared) {
        *error = EACCES;
        return -1;
      }
      if (errno == ELOOP)
        return OpenThroughLink(folder, path, flags, openFlags, mayCreate, mode, noData, existed,
                               error);
      if (errno != ENOENT || !mayCreate) {
        *error = errno;
        return -1;
      }
    }
    // O_EXCL follows no link, dangling or not.
    int fd = openat(folder.fd, folder.name, flags | O_CREAT | O_EXCL, mode);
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

// Opens the folder that holds the last part of path and judges it on what was
// opened, so that a folder swapped for another after the check is not the one
// the name is opened in. A name without a folder part lies in the current
// directory, which the process holds already: it is judged with stat(".").
// folderPath holds the folder's path; *error is set on failure.
bool OpenFolder(const char* path, char (&folderPath)[PATH_MAX], Folder* folder, int* error) {
  const char* slash = strrchr(path, '/');
  struct stat st;
  folder->fd = AT_FDCWD;
  folder->name = slash == nullptr ? path : slash + 1;
  // A name that ends in a slash names the folder itself.
  if (folder->name[0] == 0) folder->name = ".";
  if (slash == nullptr) {
    if (stat(".", &st) != 0) {
      *error = errno;
      return false;
    }
  } else {
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    Join(folderPath, sizeof folderPath, {{path, length}});
    folder->fd = open(folderPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder->fd < 0 || fstat(folder->fd, &st) != 0) {
      *error = errno;
      if (folder->fd >= 0) close(folder->fd);
      return false;
    }
  }
  folder->shared = FolderIsShared(st);
  return true;
}

} // namespace

int OpenByDisposition(const char* path, int flags, DWORD disposition, mode_t mode, bool noData,
                      bool* existed, struct stat* st, int* error) {
  char folderPath[PATH_MAX];
  Folder folder;
  if (!OpenFolder(path, folderPath, &folder, error)) return -1;
  int fd = OpenInFolder(folder, path, flags, disposition, mode, noData, existed, error);
  if (folder.fd != AT_FDCWD) close(folder.fd);
  if (fd < 0 || !*existed) return fd;
  if (fstat(fd, st) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  // In a folder that others may write, a second name of a file may be one
  // that another user gave a file of the caller's: nothing is read or written
  // through it.
  if (folder.shared && !noData && !S_ISDIR(st->st_mode) && st->st_nlink > 1) {
    close(fd);
    *error = EACCES;
    return -1;
  }
  return fd;
}

bool OpenedElsewhere(int fd) {
  IgnoreLeaseBreaks();
  // Another open of this layer that met the file at the same instant holds it
  // only until its flock fails; the lease is asked again, after waits of 1, 2,
  // 4 ... 128 ms, so that such an open is waited out rather than taken for a
  // user of the file.
  const int kWaits = 8;
  for (int wait = 0;; wait++) {
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
      fcntl(fd, F_SETLEASE, F_UNLCK);
      return false;
    }
    if (errno != EAGAIN) return false;
    if (wait == kWaits) return true;
    poll(nullptr, 0, 1 << wait);
  }
}
