// SPDX-License-Identifier: Zlib
// POSIX side: shell folders. The desktop is the one that freedesktop desktops
// define, found as xdg-user-dir finds it.
#include "platform/posix/internal.h"
#include "platform/posix/userdirs.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Our item identifier list is the folder's path itself, in a block of its size.
struct _ITEMIDLIST {
  size_t length;
  char path[];
};

namespace {

const size_t kPathCapacity = 4096;

const char* HomeDirectory(void) {
  const char* home = FindVariable("HOME");
  if (home != nullptr && home[0] != 0) return home;
  struct passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_dir : nullptr;
}

// Opens the user-dirs file for reading; -1 when there is no regular file at
// the name. The file is followed through links, as the shell's test -f does
// for xdg-user-dir. It is opened without blocking, so that a FIFO at the name
// answers at once, and then anything but a regular file (a FIFO, a device
// such as /dev/zero behind a link, a directory) counts as no file.
int OpenUserDirs(const char* name) {
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads the first bytes of the open file, at most kUserDirsLimit of them, for
// the desktop. Kept out of line: its buffer takes stack only when there is a
// file to read.
__attribute__((noinline)) UserDirsDesktop ReadUserDirs(int fd, const char* home, char* out,
                                                       size_t capacity) {
  char text[kUserDirsLimit];
  size_t n = 0;
  while (n < kUserDirsLimit) {
    ssize_t got = read(fd, text + n, kUserDirsLimit - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  return DesktopOfUserDirs(text, n, n == kUserDirsLimit, home, out, capacity);
}

// What the user's user-dirs.dirs says of the desktop. It is
// $XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs when that
// variable is unset, empty or not absolute (the freedesktop base directory
// rules ignore a relative value, where xdg-user-dir would take it relative to
// the current directory).
UserDirsDesktop DesktopFromUserDirs(const char* home, char* out, size_t capacity) {
  char name[kPathCapacity];
  const char* config = FindVariable("XDG_CONFIG_HOME");
  bool named = config != nullptr && config[0] == '/'
                   ? Join(name, sizeof name, {PieceOf(config), PieceOf("/user-dirs.dirs")})
                   : Join(name, sizeof name, {PieceOf(home), PieceOf("/.config/user-dirs.dirs")});
  if (!named) return kNoDesktopEntry;
  int fd = OpenUserDirs(name);
  if (fd < 0) return kNoDesktopEntry;
  UserDirsDesktop entry = ReadUserDirs(fd, home, out, capacity);
  close(fd);
  return entry;
}

// The desktop folder, found as xdg-user-dir finds it: the last assignment of
// XDG_DESKTOP_DIR in user-dirs.dirs, else that variable from the environment
// when it is set and not empty, else $HOME/Desktop. A value that names no
// absolute folder (xdg-user-dir would print it all the same, though it names
// no place) leads to $HOME/Desktop.
bool DesktopFolder(const char* home, char* path, size_t capacity) {
  UserDirsDesktop entry = DesktopFromUserDirs(home, path, capacity);
  if (entry == kDesktopEntry) return true;
  const char* variable = FindVariable("XDG_DESKTOP_DIR");
  if (entry == kNoDesktopEntry && variable != nullptr && variable[0] == '/')
    return Join(path, capacity, {PieceOf(variable)}) != nullptr;
  return Join(path, capacity, {PieceOf(home), PieceOf("/Desktop")}) != nullptr;
}

} // namespace

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* list) {
  uint32_t code = 0;
  if (list != nullptr) *list = nullptr;
  if (SeamHit(kSeamSHGetSpecialFolderLocation, &code)) return static_cast<HRESULT>(code);
  if (folder != CSIDL_DESKTOP || list == nullptr) return E_INVALIDARG;
  const char* home = HomeDirectory();
  if (home == nullptr) return E_FAIL;
  char path[kPathCapacity];
  if (!DesktopFolder(home, path, sizeof path)) return E_FAIL;
  // The caller owns the list and would free it with the shell's allocator; the
  // programs never do, and the process end reclaims it.
  size_t length = strlen(path);
  ITEMIDLIST* item = static_cast<ITEMIDLIST*>(LayerAlloc(sizeof(ITEMIDLIST) + length + 1, false));
  if (item == nullptr) return E_FAIL;
  item->length = length;
  memcpy(item->path, path, length + 1);
  *list = item;
  return S_OK;
}

// Fills a buffer of MAX_PATH bytes, as the system does; a path that does not
// fit fails and leaves an empty text.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  uint32_t code = 0;
  if (SeamHit(kSeamSHGetPathFromIDListA, &code) || list == nullptr) {
    if (path != nullptr) path[0] = 0;
    return FALSE;
  }
  if (list->length >= MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  memcpy(path, list->path, list->length + 1);
  return TRUE;
}
