// SPDX-License-Identifier: Zlib
// The shortcut as a freedesktop desktop entry: an application entry for a
// program that the user may run, a link entry for anything else. Only texts
// that readers take as they are go into an entry; any other request is
// refused. shortcut/posix/save.cpp puts the entry in place in one step.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "shortcut/link.h"
#include "shortcut/posix/entry.h"
#include "shortcut/posix/save.h"

namespace shortcut {
namespace {

namespace fs = std::filesystem;

// An absolute, normalised path for a request's value, relative ones taken
// from the current directory.
bool Absolute(const char* value, fs::path* path, Message* error) {
  std::error_code code;
  const fs::path absolute = fs::absolute(PosixPath(value), code);
  if (code) return Fail(error, "cannot resolve ", value, ": ", code.message().c_str());
  *path = absolute.lexically_normal();
  return true;
}

// A regular file that this user may run: the desktop looks the program up the
// same way and refuses an entry whose program it cannot run.
bool IsProgram(const fs::path& target) {
  std::error_code code;
  return fs::is_regular_file(target, code) && access(target.c_str(), X_OK) == 0;
}

bool CheckText(const char* what, const std::string& text, Message* error) {
  if (IsPlainText(text)) return true;
  return Fail(error, what,
              " is not UTF-8 without control characters, as desktop entries need: ", text.c_str());
}

} // namespace

bool WriteLink(const Request& request, Message* error) {
  fs::path target;
  fs::path file;
  if (!Absolute(request.target, &target, error) || !Absolute(request.file, &file, error))
    return false;
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..")
    return Fail(error, "the shortcut file has no name: ", request.file);
  if (!CheckText("the target", target.string(), error) ||
      !CheckText("the shortcut's name", name, error))
    return false;

  const fs::path folder = file.parent_path();
  std::error_code code;
  if (!fs::is_directory(folder, code)) return Fail(error, "no such folder: ", folder.c_str());
  return SaveFile(folder.string(), EntryFileName(name),
                  EntryText(DisplayName(name), target.string(), IsProgram(target)), error);
}

} // namespace shortcut
