// SPDX-License-Identifier: Zlib
// The shortcut as a freedesktop desktop entry: an application entry for a
// program that the user may run, a link entry for anything else. Only texts
// that readers take as they are go into an entry; any other request is
// refused. shortcut/posix/save.cpp puts the entry in place in one step.
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shortcut/link.h"
#include "shortcut/posix/entry.h"
#include "shortcut/posix/save.h"

namespace shortcut {

const Paths kSidePaths = Paths::kLinux;

namespace {

// The paths and the entry, in buffers of their own: no heap. An entry's values
// grow at most fourfold from the paths in it (a backslash in Exec=).
char cwd[PATH_MAX];
char targetPath[PATH_MAX];
char filePath[PATH_MAX];
char entryName[PATH_MAX];
char entry[8 * PATH_MAX + 1024];

// An absolute, normal path for a request's value, relative ones taken from
// the current directory.
bool Absolute(const char* value, char* buffer, Message* error) {
  TextBuffer path = TextIn(buffer, PATH_MAX);
  if (value[0] != '/' && getcwd(cwd, sizeof cwd) == nullptr)
    return Fail(error, "cannot resolve ", value, ": ", strerror(errno));
  if (!AbsolutePath(value, cwd, &path))
    return Fail(error, "cannot resolve ", value, ": ", strerror(ENAMETOOLONG));
  return true;
}

// A regular file that this user may run: the desktop looks the program up the
// same way and refuses an entry whose program it cannot run. A target that
// is not there yet is taken for the program that an installer puts there
// after making its shortcuts.
bool IsProgram(const char* target) {
  struct stat about;
  if (stat(target, &about) != 0) return errno == ENOENT;
  return S_ISREG(about.st_mode) && access(target, X_OK) == 0;
}

bool CheckText(const char* what, const char* text, Message* error) {
  if (IsPlainText(text, strlen(text))) return true;
  return Fail(error, what,
              " is not UTF-8 without control characters, as desktop entries need: ", text);
}

// The request's two paths made absolute, and the entry's name in `entryName`
// with the folder cut from `filePath`: the same for a creation and a removal.
bool Prepare(const Request& request, Message* error) {
  if (!Absolute(request.target, targetPath, error) || !Absolute(request.file, filePath, error))
    return false;
  const char* name = LastStep(filePath);
  // "Desktop/.." names a folder too.
  if (*name == 0) return Fail(error, "the shortcut file has no name: ", request.file);
  // The name rules again on the name as it stands here: natively no drive
  // comes before a colon, so "C:Tool.lnk" is a name, refused as on Windows.
  if (!CheckShortcutName(name, error)) return false;
  if (IsEndingAlone(name)) return Fail(error, "the shortcut's name is only the ending: ", name);
  if (!CheckText("the shortcut's name", name, error)) return false;
  TextBuffer file = TextIn(entryName, sizeof entryName);
  if (!EntryFileName(name, &file))
    return Fail(error, "cannot create an entry for ", request.file, ": ", strerror(ENAMETOOLONG));
  return true;
}

} // namespace

bool WriteLink(const Request& request, Message* error) {
  if (!Prepare(request, error) || !CheckText("the target", targetPath, error)) return false;
  const char* name = LastStep(filePath);
  TextBuffer text = TextIn(entry, sizeof entry);
  if (!EntryText(&text, name, DisplayLength(name), targetPath, IsProgram(targetPath)))
    return Fail(error, "cannot create an entry for ", request.file, ": ", strerror(ENAMETOOLONG));
  CutToFolder(filePath);
  return SaveEntry(filePath, entryName, entry, text.length, error);
}

bool RemoveLink(const Request& request, Message* error) {
  if (!Prepare(request, error)) return false;
  CutToFolder(filePath);
  return RemoveEntry(filePath, entryName, targetPath, error);
}

} // namespace shortcut
