// SPDX-License-Identifier: Zlib
// Fuzz target: the shortcut tool's request parser and its name rules, which
// both sides of the tool share.
//
// The input, cut at its zero bytes, is the list of arguments, read by the
// Windows rules and by the Linux ones. The parser never reads past them; what
// it accepts agrees with a model of the switches (a question about the tool
// anywhere, else each of /A:C or /A:D, /T: and /F: once, in any case and
// order, nothing else, no empty value, and by the Windows rules no quotation
// mark) and points into the arguments; what it refuses gets a line. The name
// of a request to create or remove is the last step of its file (by the
// Windows rules after a backslash or a slash, or after any drive; by the Linux
// ones after a slash), and the name rules agree with their model: no
// : < > " | ? *, no byte below 0x20, not empty and not ".lnk" alone in any
// case; by the Windows rules also not so once its trailing dots and blanks
// are dropped, and a target that can be a file (CheckRequestPaths).
#include "shortcut/request.h"
#include "tests/fuzz/check.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsQuestion(const std::string& arg) {
  return arg == "/?" || arg == "-h" || arg == "--help" || arg == "--version";
}

// What the model says of the arguments: accepted, with the target and file
// (empty for a question about the tool).
bool ModelAccepts(const std::vector<std::string>& args, bool windows, std::string* target,
                  std::string* file) {
  for (const std::string& arg : args) {
    if (IsQuestion(arg)) return true;
  }
  const std::string* slots[3] = {nullptr, nullptr, nullptr};
  for (const std::string& arg : args) {
    if (arg.size() < 3 || arg[0] != '/' || arg[2] != ':') return false;
    const char* letters = "ATF";
    const char* at = std::strchr(letters, Upper(arg[1]));
    if (arg[1] == 0 || at == nullptr) return false;
    const std::string*& slot = slots[at - letters];
    if (slot != nullptr) return false;
    slot = &arg;
  }
  for (const std::string* slot : slots) {
    if (slot == nullptr || slot->size() == 3) return false;
    if (windows && slot->find('"') != std::string::npos) return false;
  }
  const char verb = Upper((*slots[0])[3]);
  if (slots[0]->size() != 4 || (verb != 'C' && verb != 'D')) return false;
  *target = slots[1]->substr(3);
  *file = slots[2]->substr(3);
  return true;
}

std::string ModelName(const std::string& file, bool windows) {
  const size_t separator = file.find_last_of(windows ? "\\/" : "/");
  return separator != std::string::npos ? file.substr(separator + 1) : file;
}

bool ModelNameMeant(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr(":<>\"|?*", c) != nullptr) return false;
  }
  std::string lower = name;
  for (char& c : lower)
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower != ".lnk";
}

// The rules of CheckRequestPaths beyond the name's own: on Windows the name
// without its trailing dots and blanks is a name and not ".lnk" alone, and the
// target, after a leading \\?\, holds no control character, none of
// < > | ? *, and a colon only as its second character after a letter.
bool ModelPathsMeant(const std::string& target, const std::string& name, bool windows) {
  if (!ModelNameMeant(name)) return false;
  if (!windows) return true;
  std::string kept = name;
  while (!kept.empty() && (kept.back() == '.' || kept.back() == ' '))
    kept.pop_back();
  std::string lower = kept;
  for (char& c : lower)
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (kept.empty() || lower == ".lnk") return false;
  const std::string path = target.compare(0, 4, "\\\\?\\") == 0 ? target.substr(4) : target;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    if (c == ':' && (i != 1 || !letter)) return false;
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>|?*", c) != nullptr) return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each argument in a block of its own, exactly as long as it is, so that a
  // read past one shows.
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i == size || data[i] == 0) {
      args.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  std::vector<char*> blocks;
  for (const std::string& arg : args) {
    char* block = new char[arg.size() + 1];
    std::memcpy(block, arg.c_str(), arg.size() + 1);
    blocks.push_back(block);
  }

  for (const bool windows : {true, false}) {
    const shortcut::Paths paths = windows ? shortcut::Paths::kWindows : shortcut::Paths::kLinux;
    shortcut::Request request = {};
    static shortcut::Message error;
    error.length = 0;
    const bool ok = shortcut::ParseRequest(static_cast<int>(blocks.size()), blocks.data(), paths,
                                           &request, &error);
    std::string target;
    std::string file;
    FUZZ_CHECK(ok == ModelAccepts(args, windows, &target, &file));
    const bool job = ok && (request.action == shortcut::Action::kCreate ||
                            request.action == shortcut::Action::kRemove);
    FUZZ_CHECK(!ok || job == file.size() > 0);
    if (job) {
      FUZZ_CHECK(request.target == target && request.file == file);
      bool inside = false;
      for (char* block : blocks)
        inside = inside || request.file == block + 3;
      FUZZ_CHECK(inside);
      const char* name = shortcut::ShortcutName(request.file, paths);
      FUZZ_CHECK(name >= request.file && name <= request.file + file.size());
      FUZZ_CHECK(std::string(name) == ModelName(file, windows));
      error.length = 0;
      FUZZ_CHECK(shortcut::CheckShortcutName(name, &error) == ModelNameMeant(name));
      error.length = 0;
      FUZZ_CHECK(shortcut::CheckRequestPaths(request, paths, &error) ==
                 ModelPathsMeant(target, name, windows));
    }
    if (error.length > 0 || !ok) {
      FUZZ_CHECK(error.length > 0 && error.length <= shortcut::Message::kCapacity);
      FUZZ_CHECK(error.text[error.length] == 0);
    }
  }
  for (char* block : blocks)
    delete[] block;
  return 0;
}
