// SPDX-License-Identifier: Zlib
// Linux side of the tool: the lock of an entry's folder in a folder of this
// user's own, the mark of a run's temporary file in it, and what the save and
// the removal both read.
#include "shortcut/posix/folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "shortcut/posix/entry.h"
#include "shortcut/posix/seam.h"

namespace shortcut {

char head[kHeadSize];

namespace {

const char kTemporaryStart[] = ".~sc";
const size_t kStartLength = sizeof kTemporaryStart - 1;
const size_t kDigits = kTemporarySize - 1 - kStartLength;
// A mark: the temporary name, a blank, the inode in 16 hexadecimal digits and
// a line feed; always this long, so that a new mark covers the old one whole.
const size_t kMarkSize = kTemporarySize - 1 + 1 + 16 + 1;

char where[PATH_MAX];

// Opens a folder for this user's locks when it is certainly the user's own:
// a folder, not a link, of this user's, with the mode 0700.
int OpenPrivate(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat about;
  if (fstat(fd, &about) == 0 && about.st_uid == geteuid() && (about.st_mode & 07777) == 0700)
    return fd;
  close(fd);
  errno = EPERM;
  return -1;
}

// The folder of this user's locks, named in `where`: $XDG_RUNTIME_DIR when it
// is the user's own, else /tmp/shortcut-<uid>, made with the mode 0700 when
// missing. One that another user made first is refused, never used.
int OpenLocks() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && strlen(runtime) < sizeof where) {
    strcpy(where, runtime);
    const int fd = OpenPrivate(where);
    if (fd >= 0) return fd;
  }
  snprintf(where, sizeof where, "/tmp/shortcut-%u", static_cast<unsigned>(geteuid()));
  if (mkdir(where, 0700) == 0) {
    // The umask may have taken bits of the mode. In the sticky /tmp no one
    // else can move the folder just made.
    const int made = open(where, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
      fchmod(made, 0700);
      close(made);
    }
  }
  return OpenPrivate(where);
}

// Tries the lock until it is free or kLockSeconds have passed, sleeping 1 ms
// after the first try and twice as long after each, 50 ms at most. False with
// errno, EWOULDBLOCK when the time ran out. No signal is involved, so one that
// the caller blocks cannot lift the limit.
bool TakeLock(int fd) {
  const time_t deadline = time(nullptr) + kLockSeconds;
  int pause = 1;
  while (true) {
    int code = 0;
    if (ToolSeamHit(kToolFlock, &code)) return errno = code, false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (time(nullptr) >= deadline) return errno = EWOULDBLOCK, false;
    poll(nullptr, 0, pause);
    pause = pause * 2 > 50 ? 50 : pause * 2;
  }
}

bool IsTemporaryName(const char* name) {
  if (strncmp(name, kTemporaryStart, kStartLength) != 0) return false;
  for (size_t i = kStartLength; i < kStartLength + kDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return name[kStartLength + kDigits] == 0;
}

// Removes the temporary file that a killed run left, when it certainly is
// one: a plain file of this user's with one name, the marked inode when the
// mark has one, still at its name when it is removed.
void RemoveLeft(int dir, const char* name, unsigned long long inode) {
  const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  const bool left = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                    opened.st_uid == geteuid() && opened.st_nlink == 1 &&
                    (inode == 0 || opened.st_ino == inode);
  close(fd);
  struct stat now;
  if (left && fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
      now.st_ino == opened.st_ino)
    unlinkat(dir, name, 0);
}

// A mark in the lock means that the run that set it was killed before its
// temporary file was gone.
void RemoveMarked(int lock, int dir) {
  char mark[kMarkSize + 1];
  const ssize_t n = pread(lock, mark, sizeof mark, 0);
  if (n <= 0) return;
  if (static_cast<size_t>(n) == kMarkSize && mark[kTemporarySize - 1] == ' ') {
    mark[kTemporarySize - 1] = 0;
    if (IsTemporaryName(mark)) RemoveLeft(dir, mark, strtoull(mark + kTemporarySize, nullptr, 16));
  }
  ClearMark(lock);
}

} // namespace

bool LockFolder(int dir, const char* folder, int* lock, Message* error) {
  struct stat about;
  if (fstat(dir, &about) != 0) return Fail(error, "cannot lock ", folder, ": ", strerror(errno));
  const int locks = OpenLocks();
  if (locks < 0)
    return Fail(error, "cannot lock ", folder,
                ": no folder of this user's own for the lock: ", where);
  char name[64];
  snprintf(name, sizeof name, "folder-%llx-%llx.lock",
           static_cast<unsigned long long>(about.st_dev),
           static_cast<unsigned long long>(about.st_ino));
  const int fd = openat(locks, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int code = errno;
  close(locks);
  if (fd < 0) return FailAt(error, "cannot lock ", where, name, strerror(code));
  if (!TakeLock(fd)) {
    const int failed = errno;
    close(fd);
    if (failed != EWOULDBLOCK) return Fail(error, "cannot lock ", folder, ": ", strerror(failed));
    char seconds[16];
    snprintf(seconds, sizeof seconds, "%u", kLockSeconds);
    return Fail(error, "cannot write in ", folder, ": another run kept it locked for ", seconds,
                " seconds");
  }
  RemoveMarked(fd, dir);
  *lock = fd;
  return true;
}

bool TemporaryName(char* name) {
  unsigned char bytes[kDigits / 2];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  memcpy(name, kTemporaryStart, kStartLength);
  for (size_t i = 0; i < sizeof bytes; ++i)
    snprintf(name + kStartLength + 2 * i, 3, "%02x", bytes[i]);
  return true;
}

bool SetMark(int lock, const char* name, ino_t inode) {
  char mark[kMarkSize + 1];
  snprintf(mark, sizeof mark, "%s %016llx\n", name, static_cast<unsigned long long>(inode));
  return pwrite(lock, mark, kMarkSize, 0) == static_cast<ssize_t>(kMarkSize);
}

bool ClearMark(int lock) {
  return ftruncate(lock, 0) == 0;
}

bool FailAt(Message* error, const char* what, const char* folder, const char* name, const char* why,
            const char* more) {
  Fail(error, what, folder, strcmp(folder, "/") == 0 ? "" : "/", name, ": ");
  Append(error, why);
  Append(error, more);
  return false;
}

bool OthersMayWrite(int dir) {
  struct stat about;
  return fstat(dir, &about) != 0 || about.st_uid != geteuid() ||
         (about.st_mode & (S_IWGRP | S_IWOTH)) != 0;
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

Standing OpenEntryAt(int dir, const char* folder, const char* name, int flags, const char* refusal,
                     const char* link, struct stat* about, size_t* n, Message* error) {
  const int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  if (fd < 0 && errno == ENOENT) return kFree;
  if (fd < 0 && errno == ELOOP) return FailAt(error, refusal, folder, name, link, kLeft), kRefused;
  if (fd < 0) return FailAt(error, "cannot read ", folder, name, strerror(errno)), kRefused;
  const bool file = fstat(fd, about) == 0 && S_ISREG(about->st_mode);
  const ssize_t read = file ? ReadHead(fd) : 0;
  const int code = errno;
  close(fd);
  if (read < 0) return FailAt(error, "cannot read ", folder, name, strerror(code)), kRefused;
  *n = static_cast<size_t>(read);
  if (!file || !IsDesktopEntry(head, *n))
    return FailAt(error, refusal, folder, name, "it is not a desktop entry", kLeft), kRefused;
  return kEntry;
}

} // namespace shortcut
