#include "tools/shortcut/request.h"

namespace shortcut {

bool Fail(std::string* error, const std::string& line) {
  *error = line;
  return false;
}

namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool ParseRequest(int count, const char* const* args, Request* request, std::string* error) {
  // One slot per known switch; a switch given twice is refused rather than
  // letting the later one win silently.
  const char* action = nullptr;
  const char* target = nullptr;
  const char* file = nullptr;
  for (int i = 0; i < count; ++i) {
    const std::string arg = args[i];
    if (arg.size() < 3 || arg[0] != '/' || arg[2] != ':')
      return Fail(error, "unexpected argument \"" + arg + "\" (switches are /A:, /T: and /F:)");
    const char letter = Upper(arg[1]);
    const char** slot = letter == 'A'   ? &action
                        : letter == 'T' ? &target
                        : letter == 'F' ? &file
                                        : nullptr;
    if (slot == nullptr) return Fail(error, "unknown switch /" + arg.substr(1, 1) + ":");
    if (*slot != nullptr) return Fail(error, "switch /" + std::string(1, letter) + ": given twice");
    *slot = args[i] + 3;
  }

  if (action == nullptr) return Fail(error, "missing /A: (the action, /A:C to create a shortcut)");
  if (Upper(action[0]) != 'C' || action[1] != '\0')
    return Fail(error, "unknown action /A:" + std::string(action) + " (only /A:C is known)");
  // No Windows path holds a quotation mark. One in a value means that a
  // backslash stood right before a closing quotation mark on the command line
  // ("C:\dir\"), which the command-line rules read as a literal quotation mark:
  // the value then runs on past its end, may swallow the next switch, and would
  // name the wrong file.
  for (const char* value : {target, file}) {
    if (value != nullptr && std::string(value).find('"') != std::string::npos)
      return Fail(error, "a path may not hold a quotation mark: " + std::string(value));
  }
  if (target == nullptr || *target == '\0') return Fail(error, "missing /T: (the target)");
  if (file == nullptr || *file == '\0') return Fail(error, "missing /F: (the shortcut file)");
  // A file name that ends in a separator names a folder, not a shortcut.
  const std::string name = file;
  if (name.back() == '\\' || name.back() == '/')
    return Fail(error, "the shortcut file has no name: " + name);

  request->target = target;
  request->file = file;
  return true;
}

} // namespace shortcut
