// SPDX-License-Identifier: Zlib
// Linux side of the tool: a desktop entry replaced in one step and made to last.
//
// Runs of one user in one folder take turns: each holds that user's lock of
// the folder (shortcut/posix/folder.h) from before it looks at the old entry
// until the new one is on the disk. The text goes to an unnamed file in the
// folder (O_TMPFILE), which vanishes if the tool is killed before it is
// complete. Once it is complete and on the disk it gets a name: the final one
// when there is no file of that name yet, else a temporary one that no one can
// guess, which a rename then puts over the old entry; every name is made
// exclusively, so nothing that stands at a name is ever written through. The
// folder is flushed after that, so that the new name survives a crash. On a
// file system without unnamed files the text goes to a temporary name from
// the start. Short names keep every name that the file system allows usable,
// 255 bytes included. The one moment that leaves something behind is a kill
// between the naming and the rename, two calls without any writing (in the
// fallback, a kill while writing): the temporary file stays, marked in the
// lock, and the next run of the user in the folder removes it.
#include "shortcut/posix/save.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shortcut/posix/entry.h"
#include "shortcut/posix/folder.h"
#include "shortcut/posix/seam.h"

namespace shortcut {
namespace {

// The permissions of a new file under the umask, with the owner's execute bit
// that desktops require of a launcher. The umask can only be read by setting
// it; it is put back at once.
mode_t EntryMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return (0666 & ~mask) | S_IXUSR;
}

// Whether the name is free or holds a desktop entry that may be replaced; `same`
// tells whether it already holds exactly the new text, with the new entry's
// permissions. The open neither blocks on a pipe nor takes a terminal. In a
// folder that only this user may write a link is followed, and a dangling one
// counts as a free name (the rename replaces the link itself); in any other a
// link that someone planted is refused unread.
bool MayReplace(int dir, const char* folder, const char* name, const char* text, size_t length,
                bool* same, Message* error) {
  *same = false;
  const int follow = OthersMayWrite(dir) ? O_NOFOLLOW : 0;
  const int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow);
  if (fd < 0 && errno == ENOENT) return true;
  if (fd < 0 && errno == ELOOP)
    return FailAt(error, "will not replace ", folder, name,
                  "it is a symbolic link in a folder that others may write; it is left as it is");
  if (fd < 0) return FailAt(error, "cannot read ", folder, name, strerror(errno));
  struct stat about;
  const bool file = fstat(fd, &about) == 0 && S_ISREG(about.st_mode);
  const ssize_t read = file ? ReadHead(fd) : 0;
  const int code = errno;
  close(fd);
  if (read < 0) return FailAt(error, "cannot read ", folder, name, strerror(code));
  const size_t n = static_cast<size_t>(read);
  if (!file || !IsDesktopEntry(head, n))
    return FailAt(error, "will not replace ", folder, name,
                  "it is not a desktop entry; it is left as it is");
  *same = n == length && static_cast<off_t>(n) == about.st_size && memcmp(head, text, n) == 0 &&
          (about.st_mode & 07777) == EntryMode();
  return true;
}

// Writes the whole text; null when done, else what went wrong. A write that
// takes no byte sets no errno, so it gets words of its own.
const char* WriteAll(int fd, const char* text, size_t length) {
  size_t done = 0;
  while (done < length) {
    int code = 0;
    const ssize_t n = ToolSeamHit(kToolWrite, &code) ? (errno = code, code == 0 ? 0 : -1)
                                                     : write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return strerror(errno);
    if (n == 0) return "the system took none of the bytes and gave no reason";
    done += static_cast<size_t>(n);
  }
  return nullptr;
}

// Gives the unnamed file `fd` the name `name` in the folder. Through /proc
// this needs no privilege; AT_EMPTY_PATH is the way where /proc is missing.
bool Name(int fd, int dir, const char* name) {
  char self[32];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
}

// Opens a file for the text: unnamed where the file system has them, else
// under a temporary name, marked in the lock before it exists, which
// `temporary` then holds.
int OpenNew(int dir, int lock, char* temporary) {
  temporary[0] = 0;
  const int fd = openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!TemporaryName(temporary) || !SetMark(lock, temporary, 0)) break;
    const int named =
        openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat about;
    if (named >= 0 && fstat(named, &about) == 0) SetMark(lock, temporary, about.st_ino);
    if (named >= 0) return named;
    if (errno != EEXIST) break;
  }
  const int code = errno;
  temporary[0] = 0;
  ClearMark(lock);
  errno = code;
  return -1;
}

// Names the complete unnamed file: the final name when it is free, else a
// temporary name, marked in the lock before it exists, which `temporary` then
// holds.
bool NameComplete(int fd, int dir, int lock, const char* name, char* temporary) {
  if (Name(fd, dir, name)) return true;
  struct stat about;
  if (errno != EEXIST || fstat(fd, &about) != 0) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!TemporaryName(temporary) || !SetMark(lock, temporary, about.st_ino)) break;
    if (Name(fd, dir, temporary)) return true;
    if (errno != EEXIST) break;
  }
  const int code = errno;
  temporary[0] = 0;
  ClearMark(lock);
  errno = code;
  return false;
}

// Writes, names and puts the entry in place; the caller holds the lock.
bool Replace(int dir, int lock, const char* folder, const char* name, const char* text,
             size_t length, Message* error) {
  char temporary[kTemporarySize];
  const int fd = OpenNew(dir, lock, temporary);
  if (fd < 0) return Fail(error, "cannot write in ", folder, ": ", strerror(errno));
  const bool unnamed = temporary[0] == 0;

  const char* why = WriteAll(fd, text, length);
  if (why == nullptr && (fchmod(fd, EntryMode()) != 0 || fsync(fd) != 0)) why = strerror(errno);
  const char* what = "cannot write ";
  if (why == nullptr && unnamed && !NameComplete(fd, dir, lock, name, temporary)) {
    why = strerror(errno);
    what = "cannot create ";
  }
  close(fd);
  if (why == nullptr && temporary[0] != 0 && renameat(dir, temporary, dir, name) != 0) {
    why = strerror(errno);
    what = "cannot create ";
  }
  if (why != nullptr && temporary[0] != 0) unlinkat(dir, temporary, 0);
  // The temporary name is gone, renamed or removed: nothing to mend is left.
  if (temporary[0] != 0) ClearMark(lock);
  if (why != nullptr) return FailAt(error, what, folder, name, why);
  // The new name is only as durable as the folder that holds it.
  if (fsync(dir) != 0) return Fail(error, "cannot flush ", folder, ": ", strerror(errno));
  return true;
}

} // namespace

bool SaveEntry(const char* folder, const char* name, const char* text, size_t length,
               Message* error) {
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail(error, "cannot open ", folder, ": ", strerror(errno));
  int lock = -1;
  // An entry that already holds this text is left as it is, its time too.
  bool same = false;
  const bool saved = LockFolder(dir, folder, &lock, error) &&
                     MayReplace(dir, folder, name, text, length, &same, error) &&
                     (same || Replace(dir, lock, folder, name, text, length, error));
  if (lock >= 0) close(lock);
  close(dir);
  return saved;
}

} // namespace shortcut
