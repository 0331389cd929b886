// SPDX-License-Identifier: Zlib
// Linux side of the tool: removing an entry, only when it is one that the tool
// writes to the request's target. The decision is on the file opened, never
// through a link, and the name is removed only while it still holds that file.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shortcut/posix/entry.h"
#include "shortcut/posix/folder.h"
#include "shortcut/posix/save.h"
#include "shortcut/posix/stored.h"

namespace shortcut {
namespace {

char stored[PATH_MAX];
char absolute[PATH_MAX];

// Removes the name when it holds an entry to `target`; the caller holds the lock.
bool RemoveIfOurs(int dir, const char* folder, const char* name, const char* target,
                  Message* error) {
  struct stat opened;
  size_t n = 0;
  const Standing standing = OpenEntryAt(dir, folder, name, O_NOFOLLOW, "will not remove ",
                                        "it is a symbolic link", &opened, &n, error);
  if (standing != kEntry) return standing == kFree;

  TextBuffer path = TextIn(stored, sizeof stored);
  TextBuffer whole = TextIn(absolute, sizeof absolute);
  if (n == kHeadSize || !StoredTarget(head, n, &path) || !AbsolutePath(stored, "/", &whole))
    return FailAt(error, "will not remove ", folder, name,
                  "it is not a shortcut that this tool writes", kLeft);
  if (strcmp(absolute, target) != 0) {
    FailAt(error, "will not remove ", folder, name, "it is a shortcut to ");
    Append(error, absolute);
    Append(error, ", not to ");
    Append(error, target);
    return Append(error, kLeft), false;
  }
  // The name must still hold the file that was read.
  struct stat now;
  if (fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != opened.st_dev ||
      now.st_ino != opened.st_ino)
    return FailAt(error, "will not remove ", folder, name, "it changed while it was read", kLeft);
  if (unlinkat(dir, name, 0) != 0 && errno != ENOENT)
    return FailAt(error, "cannot remove ", folder, name, strerror(errno));
  // The removal is only as durable as the folder that held the name.
  if (fsync(dir) != 0) return Fail(error, "cannot flush ", folder, ": ", strerror(errno));
  return true;
}

} // namespace

bool RemoveEntry(const char* folder, const char* name, const char* target, Message* error) {
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An uninstaller may run after the folder went: nothing is left to remove.
  if (dir < 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  if (dir < 0) return Fail(error, "cannot open ", folder, ": ", strerror(errno));
  int lock = -1;
  const bool removed =
      LockFolder(dir, folder, &lock, error) && RemoveIfOurs(dir, folder, name, target, error);
  if (lock >= 0) close(lock);
  close(dir);
  return removed;
}

} // namespace shortcut
