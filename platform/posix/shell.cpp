// SPDX-License-Identifier: Zlib
// POSIX side: shell folders. The desktop is the one that freedesktop desktops
// define: XDG_DESKTOP_DIR in the user's user-dirs.dirs, else $HOME/Desktop.
#include "platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Our item identifier list is the folder's path itself, in a block of its size.
struct _ITEMIDLIST {
  size_t length;
  char path[];
};

namespace {

const size_t kPathCapacity = 4096;

const char* HomeDirectory(void) {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != 0) return home;
  struct passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_dir : nullptr;
}

// Joins two texts into out; false when they do not fit with their zero.
bool Join(const char* first, const char* second, char* out, size_t capacity) {
  size_t a = strlen(first);
  size_t b = strlen(second);
  if (a + b >= capacity) return false;
  memcpy(out, first, a);
  memcpy(out + a, second, b + 1);
  return true;
}

// The lines of a file, read straight from its descriptor as fgets() would
// give them: each with its line feed, and a line longer than the buffer in
// pieces. No stream, so no heap and no extra system call beside the reads.
struct LineReader {
  int fd;
  size_t start;
  size_t end;
  bool done;
  char buffer[4096];
};

// The next line, zero-terminated, at most capacity - 1 bytes; false at the end.
bool NextLine(LineReader& reader, char* line, size_t capacity) {
  size_t n = 0;
  while (n + 1 < capacity) {
    if (reader.start == reader.end) {
      if (reader.done) break;
      ssize_t got = read(reader.fd, reader.buffer, sizeof reader.buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        reader.done = true;
        break;
      }
      reader.start = 0;
      reader.end = static_cast<size_t>(got);
    }
    char c = reader.buffer[reader.start++];
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = 0;
  return n > 0;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value of a line that assigns XDG_DESKTOP_DIR, as the shell that reads
// the file would take it: blanks may lead, the name is directly followed by
// "=" and a double-quoted value, in which a backslash makes the next ", \, $
// or ` literal; blanks and a comment may follow. False for any other line.
// The value is written over the line itself, which is never shorter.
bool AssignedValue(char* line, char** value) {
  const char key[] = "XDG_DESKTOP_DIR=\"";
  char* p = line;
  while (IsBlank(*p))
    ++p;
  if (strncmp(p, key, sizeof key - 1) != 0) return false;
  p += sizeof key - 1;
  char* out = p;
  *value = p;
  for (;; ++p) {
    if (*p == 0 || *p == '\n') return false;
    if (*p == '"') break;
    if (*p == '\\' && (p[1] == '"' || p[1] == '\\' || p[1] == '$' || p[1] == '`')) ++p;
    *out++ = *p;
  }
  *out = 0;
  for (++p; IsBlank(*p); ++p) {
  }
  return *p == 0 || *p == '\n' || *p == '#';
}

// The desktop that user-dirs.dirs names, following the freedesktop rules as
// xdg-user-dir reads them: the file is a list of shell assignments, so the
// last assignment of XDG_DESKTOP_DIR wins. Its value counts when it is
// "$HOME", "$HOME/" and a path below it, or an absolute path; with any other
// value, or none, the caller falls back to $HOME/Desktop.
bool DesktopFromUserDirs(const char* home, char* out, size_t capacity) {
  char name[kPathCapacity];
  const char* config = getenv("XDG_CONFIG_HOME");
  bool named = config != nullptr && config[0] == '/'
                   ? Join(config, "/user-dirs.dirs", name, sizeof name)
                   : Join(home, "/.config/user-dirs.dirs", name, sizeof name);
  if (!named) return false;
  LineReader reader;
  reader.fd = open(name, O_RDONLY | O_CLOEXEC);
  if (reader.fd < 0) return false;
  reader.start = reader.end = 0;
  reader.done = false;
  char line[4096];
  char last[4096];
  bool assigned = false;
  // A line longer than the buffer comes in pieces; only the first piece of a
  // line can be an assignment.
  bool atStart = true;
  while (NextLine(reader, line, sizeof line)) {
    const bool lineStart = atStart;
    atStart = strchr(line, '\n') != nullptr;
    char* value = nullptr;
    if (!lineStart || !AssignedValue(line, &value)) continue;
    memcpy(last, value, strlen(value) + 1);
    assigned = true;
  }
  close(reader.fd);
  if (!assigned) return false;
  if (strncmp(last, "$HOME", 5) == 0 && (last[5] == '/' || last[5] == 0))
    return Join(home, last + 5, out, capacity);
  if (last[0] == '/') return Join(last, "", out, capacity);
  return false;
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
  if (!DesktopFromUserDirs(home, path, sizeof path) && !Join(home, "/Desktop", path, sizeof path))
    return E_FAIL;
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
