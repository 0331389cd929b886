// SPDX-License-Identifier: Zlib
// Linux side of the tool: a file replaced in one step and made to last.
//
// The text goes to an unnamed file in the folder (O_TMPFILE), which vanishes
// if the tool is killed before it is complete. Once it is complete and on the
// disk it gets a name: the final one when there is no file of that name yet,
// else a short temporary one that a rename then puts over the old file. The
// folder is flushed after that, so that the new name survives a crash. On a
// file system without unnamed files the text goes to a fresh short temporary
// name from the start. Short names keep every name that the file system
// allows usable, 255 bytes included. The one moment that leaves something
// behind is a kill between the naming and the rename, two calls without any
// writing: the complete new file stays under its hidden temporary name, which
// is the same for every run that writes this entry, so the next one replaces
// it. (In the fallback a kill while writing leaves the temporary file.)
#include "shortcut/posix/save.h"
#include "shortcut/hash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shortcut {
namespace {

// An open folder, closed on every way out.
struct Folder {
  int fd;
  ~Folder() {
    if (fd >= 0) close(fd);
  }
};

bool FailErrno(Message* error, const char* what, const std::string& path, int code) {
  return Fail(error, what, path.c_str(), ": ", strerror(code));
}

// The permissions of a new file under the umask, with the owner's execute bit
// that desktops require of a launcher. The umask can only be read by setting
// it; it is put back at once.
mode_t EntryMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return (0666 & ~mask) | S_IXUSR;
}

// ".~sc" and eight hexadecimal digits: starting with a dot, so that desktops
// pass it over, and not ending in ".desktop".
void TemporaryName(unsigned serial, char* name, size_t size) {
  snprintf(name, size, ".~sc%08x", serial);
}

// A name of this process's own for each attempt: no two running processes
// share an ID, and a name left by one that has ended is passed over by the
// next attempt, as the exclusive create refuses it.
unsigned Serial(unsigned attempt) {
  return static_cast<unsigned>(getpid()) * 2654435761u ^ attempt * 40503u;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Gives the unnamed file `fd` the name `name` in the folder. Through /proc
// this needs no privilege; AT_EMPTY_PATH is the way where /proc is missing.
bool Name(int fd, int folder, const char* name) {
  char self[32];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
}

// Opens a file for the text: unnamed where the file system has them, else
// under a fresh temporary name, which `temporary` then holds.
int OpenNew(int folder, char* temporary, size_t size) {
  temporary[0] = 0;
  const int fd = openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    TemporaryName(Serial(attempt), temporary, size);
    const int named = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (named >= 0 || errno != EEXIST) return named;
  }
  return -1;
}

// The temporary name of the complete file for an entry: the same for every
// run that writes that entry, so that a run finds what a run killed between
// naming and renaming left behind.
unsigned NameHash(const std::string& name) {
  return Fnv1a(name.data(), name.size());
}

// Names the complete unnamed file: the final name when it is free, else the
// entry's temporary one, which `temporary` then holds. A file of that name is
// complete too (it got its name only when it was); it is replaced.
bool NameComplete(int fd, int folder, const std::string& name, char* temporary, size_t size) {
  if (Name(fd, folder, name.c_str())) return true;
  if (errno != EEXIST) return false;
  TemporaryName(NameHash(name), temporary, size);
  if (Name(fd, folder, temporary)) return true;
  if (errno == EEXIST && unlinkat(folder, temporary, 0) == 0 && Name(fd, folder, temporary))
    return true;
  temporary[0] = 0;
  return false;
}

} // namespace

bool SaveFile(const std::string& folder, const std::string& name, const std::string& text,
              Message* error) {
  const std::string path = (folder == "/" ? "" : folder) + "/" + name;
  Folder dir = {open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return FailErrno(error, "cannot open ", folder, errno);
  char temporary[16];
  const int fd = OpenNew(dir.fd, temporary, sizeof temporary);
  if (fd < 0) return FailErrno(error, "cannot write in ", folder, errno);
  const bool unnamed = temporary[0] == 0;

  bool ok = WriteAll(fd, text) && fchmod(fd, EntryMode()) == 0 && fsync(fd) == 0;
  int code = errno;
  const char* what = "cannot write ";
  if (ok && unnamed) {
    ok = NameComplete(fd, dir.fd, name, temporary, sizeof temporary);
    code = errno;
    what = "cannot create ";
  }
  close(fd);
  if (ok && temporary[0] != 0) {
    ok = renameat(dir.fd, temporary, dir.fd, name.c_str()) == 0;
    code = errno;
    what = "cannot create ";
    if (!ok) unlinkat(dir.fd, temporary, 0);
  } else if (!ok && temporary[0] != 0) {
    unlinkat(dir.fd, temporary, 0);
  }
  if (!ok) return FailErrno(error, what, path, code);
  // The new name is only as durable as the folder that holds it.
  if (fsync(dir.fd) != 0) return FailErrno(error, "cannot flush ", folder, errno);
  return true;
}

} // namespace shortcut
