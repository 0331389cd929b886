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

// Reads XDG_DESKTOP_DIR="..." from user-dirs.dirs; the value is either an
// absolute path or "$HOME/" followed by a relative one, as that file defines.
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
  bool found = false;
  while (!found && NextLine(reader, line, sizeof line)) {
    const char key[] = "XDG_DESKTOP_DIR=\"";
    if (strncmp(line, key, sizeof key - 1) != 0) continue;
    char* value = line + sizeof key - 1;
    char* end = strrchr(value, '"');
    if (end == nullptr) continue;
    *end = 0;
    if (strncmp(value, "$HOME", 5) == 0 && (value[5] == '/' || value[5] == 0))
      found = Join(home, value + 5, out, capacity);
    else if (value[0] == '/')
      found = Join(value, "", out, capacity);
  }
  close(reader.fd);
  return found;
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
