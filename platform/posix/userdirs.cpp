// SPDX-License-Identifier: Zlib
// POSIX side: the desktop's line of a user-dirs.dirs text. Pure text work, so
// that it can be tested and fuzzed without a file.
#include "platform/posix/userdirs.h"

#include "platform/posix/internal.h"

namespace {

const char kKey[] = "XDG_DESKTOP_DIR=\"";
const size_t kKeyLength = sizeof kKey - 1;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsEscapable(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`';
}

// Whether the line [line, end) assigns XDG_DESKTOP_DIR; if so, *value is the
// start of the quoted value, which its closing quotation mark ends.
bool IsAssignment(const char* line, const char* end, const char** value) {
  const char* p = line;
  while (p < end && IsBlank(*p))
    ++p;
  if (static_cast<size_t>(end - p) < kKeyLength || memcmp(p, kKey, kKeyLength) != 0) return false;
  p += kKeyLength;
  *value = p;
  for (; p < end && *p != '"'; ++p) {
    if (*p == 0) return false;
    if (*p == '\\' && p + 1 < end && IsEscapable(p[1])) ++p;
  }
  if (p == end) return false;
  for (++p; p < end && IsBlank(*p); ++p) {
  }
  return p == end || *p == '#';
}

// Writes the folder that the value names at out: home for a leading $HOME,
// then the value without its escapes. False when it names none or does not fit.
// The comparison stops at the first byte that differs, so it never reads past
// the value's closing quotation mark.
bool StartsWithHome(const char* value) {
  const char home[] = "$HOME";
  for (size_t i = 0; i < sizeof home - 1; ++i)
    if (value[i] != home[i]) return false;
  return value[5] == '/' || value[5] == '"';
}

bool FolderOfValue(const char* value, const char* home, char* out, size_t capacity) {
  const char* p = value;
  size_t n = 0;
  if (StartsWithHome(p)) {
    n = strlen(home);
    if (n >= capacity) return false;
    memcpy(out, home, n);
    p += 5;
  } else if (*p != '/') {
    return false;
  }
  for (; *p != '"'; ++p) {
    if (*p == '$' || *p == '`') return false;
    if (*p == '\\' && IsEscapable(p[1])) ++p;
    if (n + 1 >= capacity) return false;
    out[n++] = *p;
  }
  out[n] = 0;
  return true;
}

} // namespace

UserDirsDesktop DesktopOfUserDirs(const char* text, size_t length, bool cut, const char* home,
                                  char* out, size_t capacity) {
  const char* value = nullptr;
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    const char* feed =
        static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    if (feed == nullptr && cut) break;
    const char* lineEnd = feed != nullptr ? feed : end;
    // A CR before the line end belongs to the line end, as GLib reads the file.
    if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
    const char* found = nullptr;
    if (IsAssignment(line, lineEnd, &found)) value = found;
    line = lineEnd + 1;
  }
  if (value == nullptr) return kNoDesktopEntry;
  return FolderOfValue(value, home, out, capacity) ? kDesktopEntry : kUnusableDesktopEntry;
}
