// SPDX-License-Identifier: Zlib
// POSIX side: shell folders and the code page's wide conversion. The desktop
// is the one that freedesktop desktops define, found as xdg-user-dir finds it;
// its path goes through UTF-16 and back, as the programs read it on Windows.
#include "platform/posix/internal.h"
#include "platform/posix/userdirs.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdint.h>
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

// The UTF-16 units of strict UTF-8 text, at most room of them; kNoText when
// the bytes are no UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included) or need more room.
const size_t kNoText = SIZE_MAX;

size_t WideFromUtf8(const char* text, size_t length, WCHAR* out, size_t room) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = p + length;
  size_t n = 0;
  while (p < end) {
    const unsigned char lead = *p++;
    // Paths are mostly ASCII: one byte, one unit, nothing to check.
    if (lead < 0x80) {
      if (n == room) return kNoText;
      out[n++] = lead;
      continue;
    }
    size_t more = lead >= 0xC2 && lead < 0xE0   ? 1
                  : lead >= 0xE0 && lead < 0xF0 ? 2
                  : lead >= 0xF0 && lead < 0xF5 ? 3
                                                : 4;
    if (more == 4 || static_cast<size_t>(end - p) < more) return kNoText;
    uint32_t value = lead & (0x3F >> more);
    for (size_t i = 0; i < more; i++, p++) {
      if ((*p & 0xC0) != 0x80) return kNoText;
      value = value << 6 | (*p & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (value < least[more] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
      return kNoText;
    if (n + (value >= 0x10000 ? 2 : 1) > room) return kNoText;
    if (value >= 0x10000) {
      out[n++] = static_cast<WCHAR>(0xD800 + ((value - 0x10000) >> 10));
      value = 0xDC00 + (value & 0x3FF);
    }
    out[n++] = static_cast<WCHAR>(value);
  }
  return n;
}

// Writes the UTF-8 bytes of units UTF-16 units to out, at most room of them,
// and returns their number, counting on past room; with no out it only
// counts. kNoText for a lone surrogate when strict (else it becomes U+FFFD).
size_t Utf8FromWide(const WCHAR* wide, size_t units, bool strict, char* out, size_t room) {
  size_t n = 0;
  auto put = [&](uint32_t byte) {
    if (n < room) out[n] = static_cast<char>(byte);
    n++;
  };
  if (out == nullptr) room = 0;
  for (size_t i = 0; i < units; i++) {
    uint32_t value = wide[i];
    if (value < 0x80) {
      put(value);
      continue;
    }
    if (value >= 0xD800 && value < 0xDC00 && i + 1 < units && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      value = 0x10000 + ((value - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (value >= 0xD800 && value < 0xE000) {
      if (strict) return kNoText;
      value = 0xFFFD;
    }
    if (value < 0x800) {
      put(0xC0 | value >> 6);
      put(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      put(0xE0 | value >> 12);
      put(0x80 | (value >> 6 & 0x3F));
      put(0x80 | (value & 0x3F));
    } else {
      put(0xF0 | value >> 18);
      put(0x80 | (value >> 12 & 0x3F));
      put(0x80 | (value >> 6 & 0x3F));
      put(0x80 | (value & 0x3F));
    }
  }
  return n;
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

// Fills a buffer of MAX_PATH UTF-16 units, as the system does, from the
// folder's UTF-8 path. A path that does not fit, or is no valid UTF-8 (a
// Linux name may hold any bytes, which no wide path can give back), fails and
// leaves an empty text.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
  uint32_t code = 0;
  if (SeamHit(kSeamSHGetPathFromIDListW, &code) || list == nullptr) {
    if (path != nullptr) path[0] = 0;
    return FALSE;
  }
  const size_t units = WideFromUtf8(list->path, list->length, path, MAX_PATH - 1);
  if (units == kNoText) {
    path[0] = 0;
    return FALSE;
  }
  path[units] = 0;
  return TRUE;
}

UINT GetACP(void) {
  uint32_t code = 0;
  SeamHit(kSeamGetACP, &code);
  return CP_UTF8;
}

// The active code page is UTF-8, as CP_UTF8 is: the flags and the default
// character follow the system's rules for it. A lone surrogate is an error
// under WC_ERR_INVALID_CHARS and becomes U+FFFD without.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR out,
                        int outSize, LPCSTR defaultChar, LPBOOL usedDefault) {
  uint32_t code = 0;
  if (SeamHit(kSeamWideCharToMultiByte, &code)) return 0;
  if ((codePage != CP_ACP && codePage != CP_UTF8) || wide == nullptr || outSize < 0 ||
      (outSize > 0 && out == nullptr) || defaultChar != nullptr || usedDefault != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t units = static_cast<size_t>(wideLength);
  if (wideLength < 0)
    for (units = 0; wide[units] != 0;)
      units++;
  // The zero counts as a unit of the text when the length is -1.
  if (wideLength < 0) units++;
  const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  // One pass: the bytes go straight to out while they fit, and are counted
  // on past it, so that a buffer too small is told from the count.
  const size_t bytes = Utf8FromWide(wide, units, strict, out, static_cast<size_t>(outSize));
  if (bytes == kNoText) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (outSize > 0 && bytes > static_cast<size_t>(outSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(bytes);
}
