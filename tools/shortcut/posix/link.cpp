// The shortcut as a freedesktop desktop entry. The entry is written in full to
// a temporary file in the shortcut's own folder and then renamed over the
// entry's name, so a desktop watching the folder sees either the old entry or
// the complete new one, never a half-written launcher.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "tools/shortcut/link.h"
#include "tools/shortcut/posix/entry.h"

namespace shortcut {
namespace {

namespace fs = std::filesystem;

std::string Reason(const std::error_code& code) {
  return code.message();
}

// Desktops only start entries that are executable.
const fs::perms kEntryMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;

// An absolute, normalised path for a request's value, relative ones taken
// from the current directory.
bool Absolute(const std::string& value, fs::path* path, std::string* error) {
  std::error_code code;
  const fs::path absolute = fs::absolute(PosixPath(value), code);
  if (code) return Fail(error, "cannot resolve " + value + ": " + Reason(code));
  *path = absolute.lexically_normal();
  return true;
}

bool IsProgram(const fs::path& target) {
  std::error_code code;
  const fs::file_status status = fs::status(target, code);
  if (code || !fs::is_regular_file(status)) return false;
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return (status.permissions() & exec) != fs::perms::none;
}

// Creates a file of a fresh name next to `entry`, starting with a dot so that
// desktops pass it over and not ending in ".desktop".
std::FILE* CreateTemporary(const fs::path& entry, fs::path* temporary, std::string* error) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    *temporary = entry.parent_path() / ("." + entry.filename().string() + suffix);
    std::FILE* file = std::fopen(temporary->c_str(), "wbx");
    if (file != nullptr) return file;
    if (errno != EEXIST) break;
  }
  Fail(error, "cannot write in " + entry.parent_path().string() + ": " + std::strerror(errno));
  return nullptr;
}

bool WriteEntry(const fs::path& entry, const std::string& text, std::string* error) {
  fs::path temporary;
  std::FILE* file = CreateTemporary(entry, &temporary, error);
  if (file == nullptr) return false;

  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  std::error_code code;
  if (!written || !closed) {
    fs::remove(temporary, code);
    return Fail(error, "cannot write " + entry.string() + ": " +
                           std::strerror(written ? errno : write_errno));
  }
  fs::permissions(temporary, kEntryMode, fs::perm_options::replace, code);
  if (!code) fs::rename(temporary, entry, code);
  if (code) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Fail(error, "cannot create " + entry.string() + ": " + Reason(code));
  }
  return true;
}

} // namespace

bool WriteLink(const Request& request, std::string* error) {
  fs::path target;
  fs::path file;
  if (!Absolute(request.target, &target, error) || !Absolute(request.file, &file, error))
    return false;
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..")
    return Fail(error, "the shortcut file has no name: " + request.file);

  const fs::path folder = file.parent_path();
  std::error_code code;
  if (!fs::is_directory(folder, code)) return Fail(error, "no such folder: " + folder.string());

  const fs::path entry = folder / EntryFileName(name);
  return WriteEntry(entry, EntryText(DisplayName(name), target.string(), IsProgram(target)), error);
}

} // namespace shortcut
