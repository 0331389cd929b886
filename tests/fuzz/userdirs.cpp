// SPDX-License-Identifier: Zlib
// Fuzz target: the platform layer's reading of a user-dirs.dirs text for the
// desktop folder.
//
// The first byte chooses whether the text is the cut beginning of a longer
// file (bit 0) and the capacity of the answer's buffer (the other bits; 0
// gives a roomy one); the rest is the text. The reader must give the answer
// of the small model below, which reads the same rules in another way: the
// text split into lines, one CR at a line's end dropped, the last assignment
// taken whole, then unescaped.
// Every buffer is exactly as long as asked for, so an overrun shows.
#include "platform/posix/userdirs.h"
#include "tests/fuzz/check.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kHome = "/home/user";

bool Escapable(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`';
}

// The raw value between the quotation marks when the line assigns the
// desktop; false otherwise.
bool ModelValue(const std::string& line, std::string* value) {
  size_t i = line.find_first_not_of(" \t");
  const std::string key = "XDG_DESKTOP_DIR=\"";
  if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return false;
  i += key.size();
  size_t start = i;
  while (i < line.size() && line[i] != '"') {
    if (line[i] == 0) return false;
    i += line[i] == '\\' && i + 1 < line.size() && Escapable(line[i + 1]) ? 2 : 1;
  }
  if (i >= line.size()) return false;
  *value = line.substr(start, i - start);
  size_t rest = line.find_first_not_of(" \t", i + 1);
  return rest == std::string::npos || line[rest] == '#';
}

UserDirsDesktop Model(const std::string& text, bool cut, size_t capacity, std::string* folder) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t feed = text.find('\n', start);
    if (feed == std::string::npos) {
      if (start < text.size() && !cut) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string value;
  bool assigned = false;
  for (const std::string& line : lines) {
    std::string found;
    if (ModelValue(line, &found)) {
      value = found;
      assigned = true;
    }
  }
  if (!assigned) return kNoDesktopEntry;
  std::string rest;
  if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
    *folder = kHome;
    rest = value.substr(5);
  } else if (!value.empty() && value[0] == '/') {
    folder->clear();
    rest = value;
  } else {
    return kUnusableDesktopEntry;
  }
  for (size_t i = 0; i < rest.size(); i++) {
    if (rest[i] == '$' || rest[i] == '`') return kUnusableDesktopEntry;
    if (rest[i] == '\\' && i + 1 < rest.size() && Escapable(rest[i + 1])) i++;
    *folder += rest[i];
  }
  return folder->size() < capacity ? kDesktopEntry : kUnusableDesktopEntry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > kUserDirsLimit) return 0;
  const bool cut = (data[0] & 1) != 0;
  const size_t capacity = data[0] >> 1 == 0 ? 4096 : data[0] >> 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<char> bytes(text.begin(), text.end());
  std::vector<char> out(capacity, '\x7f');
  UserDirsDesktop got =
      DesktopOfUserDirs(bytes.data(), bytes.size(), cut, kHome.c_str(), out.data(), capacity);
  std::string folder;
  UserDirsDesktop expected = Model(text, cut, capacity, &folder);
  FUZZ_CHECK(got == expected);
  if (got == kDesktopEntry) {
    FUZZ_CHECK(std::memchr(out.data(), 0, capacity) != nullptr);
    FUZZ_CHECK(std::string(out.data()) == folder);
  }
  return 0;
}
