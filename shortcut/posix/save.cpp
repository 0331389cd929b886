// SPDX-License-Identifier: Zlib
// Linux side of the tool: a desktop entry replaced in one step that checks
// what it replaced, and made to last.
//
// The text goes to an unnamed file in the folder (O_TMPFILE), which vanishes
// if the tool is killed before it is complete. Once it is complete and on the
// disk it gets a name. A free name is taken exclusively (linkat); a file found
// there after all is judged as the first one was. An entry is replaced by
// naming the new file under a temporary name and swapping the two names
// (renameat2 with RENAME_EXCHANGE): the old file then stands under the
// temporary name, where the run checks that it is the file it judged, or at
// least a desktop entry, before it removes it; anything else is swapped back.
// Nothing that stands at a name is ever written through, and no file that was
// not judged is removed. The folder is flushed last, so that the new name
// survives a crash. Runs at once need nothing more: each replace is one step,
// so the entry that stands is one whole entry of one run.
//
// A kill between the naming of the temporary file and its removal leaves one
// hidden file of the tool's (the new entry before the swap, the old one
// after), which no later run removes on a guess. On a file system without
// unnamed files the text goes to the temporary name from the start; on one
// without the swap a plain rename replaces whatever stands at the name by
// then.
#include "shortcut/posix/save.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shortcut/posix/entry.h"
#include "shortcut/posix/folder.h"
#include "shortcut/posix/rename.h"
#include "shortcut/posix/seam.h"

namespace shortcut {
namespace {

const char kReplace[] = "will not replace ";
const char kSharedLink[] = "it is a symbolic link in a folder that others may write";

// How often the name may change under a run (another run's entry named there,
// a removal) before it gives up.
const int kRounds = 16;

// The permissions of a new file under the umask, with the owner's execute bit
// that desktops require of a launcher. The umask can only be read by setting
// it; it is put back at once.
mode_t EntryMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return (0666 & ~mask) | S_IXUSR;
}

// What a save judges at the name: in a folder that only this user may write a
// link is followed (and one to nothing replaced as a link); in any other a
// link that someone planted is refused unread.
struct Target {
  int dir;
  const char* folder;
  const char* name;
  bool follow;
  const char* text;
  size_t length;
};

Standing Judge(const Target& at, const char* name, Judged* judged, Message* error) {
  return JudgeAt(at.dir, at.folder, name, at.follow, kReplace, kSharedLink, judged, error);
}

// Whether the judged entry holds exactly the new text, with the new entry's
// permissions: then it is left as it is, its time too.
bool Same(const Target& at, const Judged& judged) {
  return S_ISREG(judged.about.st_mode) && judged.length == at.length &&
         judged.about.st_size == static_cast<off_t>(at.length) &&
         memcmp(head, at.text, at.length) == 0 && (judged.about.st_mode & 07777) == EntryMode();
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

// Gives the file `fd` the name `name` in the folder, exclusively. Through
// /proc this needs no privilege; AT_EMPTY_PATH is the way where /proc is
// missing.
bool Name(int fd, int dir, const char* name) {
  char self[32];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
}

// Names the file `fd` under a new temporary name, held in `temporary`.
bool NameTemporary(int fd, int dir, char* temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!TemporaryName(temporary)) break;
    if (Name(fd, dir, temporary)) return true;
    if (errno != EEXIST) break;
  }
  temporary[0] = 0;
  return false;
}

// Opens a file for the text: unnamed where the file system has them, else
// under a temporary name, which `temporary` then holds.
int OpenNew(int dir, char* temporary) {
  temporary[0] = 0;
  const int fd = openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!TemporaryName(temporary)) break;
    const int named =
        openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named >= 0 || errno != EEXIST) return named;
  }
  temporary[0] = 0;
  return -1;
}

// Removes the temporary name when it still holds one of the two files.
void Drop(int dir, char* temporary, const Judged& a, const Judged& b) {
  if (temporary[0] != 0 && (Holds(dir, temporary, a) || Holds(dir, temporary, b)))
    unlinkat(dir, temporary, 0);
  temporary[0] = 0;
}

// The swap found a file at the name that was not judged and is no entry: it
// is swapped back, and the new entry, once it is under the temporary name
// again, removed.
bool SwapBack(const Target& at, char* temporary, const Judged& mine, Message* error) {
  if (Exchange(at.dir, at.name, temporary) != 0) {
    FailAt(error, "cannot put back ", at.folder, at.name, strerror(errno), "; it stands as ");
    return Append(error, temporary), false;
  }
  Drop(at.dir, temporary, mine, mine);
  return FailAt(error, kReplace, at.folder, at.name,
                "a file that is no desktop entry was put there while this run wrote", kLeft);
}

// Puts the complete file `fd` (`mine`) at the name, where `standing` and
// `old` say what was judged to stand there.
bool Place(const Target& at, int fd, const Judged& mine, Standing standing, Judged* old,
           char* temporary, Message* error) {
  for (int round = 0; round < kRounds; ++round) {
    if (standing == kFree) {
      if (Name(fd, at.dir, at.name)) return Drop(at.dir, temporary, mine, mine), true;
      if (errno != EEXIST)
        return FailAt(error, "cannot create ", at.folder, at.name, strerror(errno));
      // A file was put at the name since it was found free: it is judged too.
      standing = Judge(at, at.name, old, error);
      if (standing == kRefused) return false;
      if (standing == kEntry && Same(at, *old)) return Drop(at.dir, temporary, mine, mine), true;
      continue;
    }
    if (temporary[0] == 0 && !NameTemporary(fd, at.dir, temporary))
      return FailAt(error, "cannot create ", at.folder, at.name, strerror(errno));
    // The name first: watchers of the folder hear the old entry leave the
    // name and then the new one arrive there. In the other order a desktop
    // (caja) follows the new entry to the temporary name and drops its icon.
    if (Exchange(at.dir, at.name, temporary) != 0) {
      const int code = errno;
      if (code == ENOENT) {
        standing = kFree;
        continue;
      }
      // Without the swap the plain rename replaces what stands there by then.
      if (!FlagRefused(code) || renameat(at.dir, temporary, at.dir, at.name) != 0) {
        const int failed = FlagRefused(code) ? errno : code;
        Drop(at.dir, temporary, mine, mine);
        return FailAt(error, "cannot create ", at.folder, at.name, strerror(failed));
      }
      temporary[0] = 0;
      return true;
    }
    // The temporary name holds what stood at the name: the judged file, or
    // another entry (one that another run put there, which this run would have
    // replaced all the same), or something else, which goes back.
    Judged out = *old;
    if (Holds(at.dir, temporary, *old) ||
        JudgeAt(at.dir, at.folder, temporary, false, kReplace, kSharedLink, &out, error) == kEntry)
      return Drop(at.dir, temporary, *old, out), true;
    return SwapBack(at, temporary, mine, error);
  }
  Drop(at.dir, temporary, mine, mine);
  return FailAt(error, "cannot create ", at.folder, at.name, "the name kept changing");
}

// Writes the text and puts it in place over what `standing` and `old` say.
bool Replace(const Target& at, Standing standing, Judged* old, Message* error) {
  char temporary[kTemporarySize];
  const int fd = OpenNew(at.dir, temporary);
  if (fd < 0) return Fail(error, "cannot write in ", at.folder, ": ", strerror(errno));
  Judged mine = {};
  const char* why =
      fstat(fd, &mine.about) == 0 ? WriteAll(fd, at.text, at.length) : strerror(errno);
  mine.device = mine.about.st_dev;
  mine.inode = mine.about.st_ino;
  if (why == nullptr && (fchmod(fd, EntryMode()) != 0 || fsync(fd) != 0)) why = strerror(errno);
  const bool placed = why == nullptr ? Place(at, fd, mine, standing, old, temporary, error)
                                     : (Drop(at.dir, temporary, mine, mine),
                                        FailAt(error, "cannot write ", at.folder, at.name, why));
  close(fd);
  if (!placed) return false;
  // The new name is only as durable as the folder that holds it.
  if (fsync(at.dir) != 0) return Fail(error, "cannot flush ", at.folder, ": ", strerror(errno));
  return true;
}

} // namespace

bool SaveEntry(const char* folder, const char* name, const char* text, size_t length,
               Message* error) {
  bool missing = false;
  const int dir = OpenFolder(folder, &missing, error);
  if (dir < 0) return missing ? Fail(error, "no such folder: ", folder) : false;
  const Target at = {dir, folder, name, !IsShared(dir), text, length};
  Judged old;
  const Standing standing = Judge(at, name, &old, error);
  // An entry that already holds this text is left as it is, its time too.
  const bool saved = standing != kRefused &&
                     ((standing == kEntry && Same(at, old)) || Replace(at, standing, &old, error));
  close(dir);
  return saved;
}

} // namespace shortcut
