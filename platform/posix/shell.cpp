// POSIX side: shell folders. The desktop is the one that freedesktop desktops
// define: XDG_DESKTOP_DIR in the user's user-dirs.dirs, else $HOME/Desktop.
#include "platform/posix/internal.h"

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Our item identifier list is the folder's path itself.
struct _ITEMIDLIST {
  char path[4096];
};

namespace {

const char* HomeDirectory(void) {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != 0) return home;
  struct passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_dir : nullptr;
}

// Reads XDG_DESKTOP_DIR="..." from user-dirs.dirs; the value is either an
// absolute path or "$HOME/" followed by a relative one, as that file defines.
bool DesktopFromUserDirs(const char* home, char* out, size_t capacity) {
  char name[4096];
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/')
    snprintf(name, sizeof name, "%s/user-dirs.dirs", config);
  else
    snprintf(name, sizeof name, "%s/.config/user-dirs.dirs", home);
  FILE* file = fopen(name, "re");
  if (file == nullptr) return false;
  char line[4096];
  bool found = false;
  while (!found && fgets(line, sizeof line, file) != nullptr) {
    const char* key = "XDG_DESKTOP_DIR=\"";
    if (strncmp(line, key, strlen(key)) != 0) continue;
    char* value = line + strlen(key);
    char* end = strrchr(value, '"');
    if (end == nullptr) continue;
    *end = 0;
    if (strncmp(value, "$HOME", 5) == 0 && (value[5] == '/' || value[5] == 0))
      found = snprintf(out, capacity, "%s%s", home, value + 5) < static_cast<int>(capacity);
    else if (value[0] == '/')
      found = snprintf(out, capacity, "%s", value) < static_cast<int>(capacity);
  }
  fclose(file);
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
  // The caller owns the list and would free it with the shell's allocator; the
  // programs never do, and the process end reclaims it.
  ITEMIDLIST* item = static_cast<ITEMIDLIST*>(calloc(1, sizeof(ITEMIDLIST)));
  if (item == nullptr) return E_FAIL;
  if (!DesktopFromUserDirs(home, item->path, sizeof item->path) &&
      snprintf(item->path, sizeof item->path, "%s/Desktop", home) >=
          static_cast<int>(sizeof item->path)) {
    free(item);
    return E_FAIL;
  }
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
  size_t n = strlen(list->path);
  if (n >= MAX_PATH) {
    path[0] = 0;
    return FALSE;
  }
  memcpy(path, list->path, n + 1);
  return TRUE;
}
