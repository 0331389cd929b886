// SPDX-License-Identifier: Zlib
// Linux side of the tool: removing an entry, only when it is one that the tool
// writes to the request's target. The decision is on the file opened, never
// through a link. The name is first moved to a temporary name of the run's
// own (renameat2 with RENAME_NOREPLACE), so that the file that went is known
// before it is removed: the judged one, or another entry of the tool's to the
// same target, goes; anything else is moved back.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shortcut/posix/entry.h"
#include "shortcut/posix/folder.h"
#include "shortcut/posix/rename.h"
#include "shortcut/posix/save.h"
#include "shortcut/posix/stored.h"

namespace shortcut {
namespace {

const char kRemove[] = "will not remove ";

char stored[PATH_MAX];
char absolute[PATH_MAX];

// Whether two absolute paths name the same file: by device and inode where
// both exist, else by the paths themselves.
bool SameFile(const char* a, const char* b) {
  struct stat one;
  struct stat two;
  if (stat(a, &one) == 0 && stat(b, &two) == 0)
    return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
  return strcmp(a, b) == 0;
}

// Judges the file at `at` (the entry's name or the temporary one): kEntry
// only when it is an entry of ours under the entry's `name` to the target (see
// IsOurEntry and SameFile); kRefused with the line otherwise.
Standing JudgeOurs(int dir, const char* folder, const char* at, const char* name,
                   const char* target, Judged* judged, Message* error) {
  const Standing standing =
      JudgeAt(dir, folder, at, false, kRemove, "it is a symbolic link", judged, error);
  if (standing != kEntry) return standing;
  TextBuffer path = TextIn(stored, sizeof stored);
  TextBuffer whole = TextIn(absolute, sizeof absolute);
  if (judged->length == kHeadSize ||
      !IsOurEntry(head, judged->length, name, DisplayLength(name), &path) ||
      !AbsolutePath(stored, "/", &whole))
    return FailAt(error, kRemove, folder, name, "it is not a shortcut that this tool writes",
                  kLeft),
           kRefused;
  if (SameFile(absolute, target)) return kEntry;
  FailAt(error, kRemove, folder, name, "it is a shortcut to ");
  Append(error, absolute);
  Append(error, ", not to ");
  Append(error, target);
  return Append(error, kLeft), kRefused;
}

// Moves the file that `temporary` holds, which is not one to remove, back to
// the name, when that is still free.
bool MoveBack(int dir, const char* folder, const char* name, const char* temporary,
              Message* error) {
  if (MoveToFree(dir, temporary, name) != 0) {
    FailAt(error, "cannot put back ", folder, name, strerror(errno), "; it stands as ");
    return Append(error, temporary), false;
  }
  return FailAt(error, kRemove, folder, name, "it was replaced while it was read", kLeft);
}

// Removes the judged file from the name: moved to a temporary name, checked,
// removed. Where the file system takes no flag the name is removed while it
// still holds the judged file, checked just before.
bool RemoveJudged(int dir, const char* folder, const char* name, const char* target,
                  const Judged& judged, Message* error) {
  char temporary[kTemporarySize];
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!TemporaryName(temporary))
      return FailAt(error, "cannot remove ", folder, name, strerror(errno));
    if (MoveToFree(dir, name, temporary) == 0) break;
    const int code = errno;
    if (code == ENOENT) return true;
    if (FlagRefused(code)) {
      if (!Holds(dir, name, judged))
        return FailAt(error, kRemove, folder, name, "it changed while it was read", kLeft);
      if (unlinkat(dir, name, 0) != 0 && errno != ENOENT)
        return FailAt(error, "cannot remove ", folder, name, strerror(errno));
      return true;
    }
    if (code != EEXIST) return FailAt(error, "cannot remove ", folder, name, strerror(code));
    temporary[0] = 0;
  }
  if (temporary[0] == 0) return FailAt(error, "cannot remove ", folder, name, strerror(EEXIST));
  Judged out = judged;
  if (!Holds(dir, temporary, judged) &&
      JudgeOurs(dir, folder, temporary, name, target, &out, error) != kEntry)
    return MoveBack(dir, folder, name, temporary, error);
  // The temporary name is the run's own, made a moment ago: only one who may
  // remove any name in the folder (not sticky) could put another file there.
  if (Holds(dir, temporary, out)) unlinkat(dir, temporary, 0);
  return true;
}

} // namespace

bool RemoveEntry(const char* folder, const char* name, const char* target, Message* error) {
  bool missing = false;
  const int dir = OpenFolder(folder, &missing, error);
  // An uninstaller may run after the folder went: nothing is left to remove.
  if (dir < 0) return missing;
  Judged judged;
  const Standing standing = JudgeOurs(dir, folder, name, name, target, &judged, error);
  bool removed = standing == kFree;
  if (standing == kEntry) {
    removed = RemoveJudged(dir, folder, name, target, judged, error);
    // The removal is only as durable as the folder that held the name.
    if (removed && fsync(dir) != 0)
      removed = Fail(error, "cannot flush ", folder, ": ", strerror(errno));
  }
  close(dir);
  return removed;
}

} // namespace shortcut
