// SPDX-License-Identifier: Zlib
// The request's paths in UTF-16, made whole as the system makes them, and the
// checks of what the system would do with them. The values are the command
// line's own UTF-16 units (WideValue), so every limit is counted in UTF-16
// units, as the system counts it.
#include "shortcut/win/paths.h"
#include "shortcut/win/wide.h"
#include "shortcut/win/words.h"

namespace shortcut {
namespace {

const wchar_t kEnding[] = L".lnk";
const size_t kEndingLength = 4;

wchar_t UpperAscii(wchar_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<wchar_t>(c - 'a' + 'A') : c;
}

bool IsLetter(wchar_t c) {
  return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z';
}

// Whether the `length` units at `text` end in ".lnk", in any case.
bool EndsInLnk(const wchar_t* text, size_t length) {
  if (length < kEndingLength) return false;
  for (size_t i = 0; i < kEndingLength; ++i) {
    if (UpperAscii(text[length - kEndingLength + i]) != UpperAscii(kEnding[i])) return false;
  }
  return true;
}

// The system drops the dots and blanks at the end of a path's last step when
// it makes the path whole: "Tool.lnk. " is Tool.lnk.
size_t WithoutTrailingDots(const wchar_t* text, size_t length) {
  while (length > 0 && (text[length - 1] == '.' || text[length - 1] == ' '))
    --length;
  return length;
}

// A target can be a file only when it holds none of the characters that
// Windows forbids in a path: a control character, < > | ? *, or a colon
// anywhere but right after a drive's letter ("http://host", "file:///C:/x").
// The quotation mark is the request parser's to refuse. A leading "\\?\"
// (the system's prefix for a path taken as it is) is the exception.
bool CanBeFile(const wchar_t* target) {
  const wchar_t kLiteral[] = L"\\\\?\\";
  size_t start = 0;
  while (start < 4 && target[start] == kLiteral[start])
    ++start;
  if (start < 4) start = 0;
  const wchar_t* path = target + start;
  for (size_t i = 0; path[i] != 0; ++i) {
    const wchar_t c = path[i];
    const bool driveColon = c == ':' && i == 1 && IsLetter(path[0]);
    if ((c == ':' && !driveColon) || c < 0x20 || c == '<' || c == '>' || c == '|' || c == '?' ||
        c == '*')
      return false;
  }
  return true;
}

// The shortcut's own name in the /F: value as the system will use it, after
// the step that the request's rules already checked (ShortcutName): with its
// trailing dots and blanks dropped it must be a name, and one ending in ".lnk"
// must have something before the ending. "...", " " and "." come to no name,
// and ".lnk." to the ending alone.
const char* WhyNoName(const wchar_t* file) {
  size_t start = 0;
  size_t length = WideLength(file);
  for (size_t i = 0; i < length; ++i) {
    if (file[i] == '\\' || file[i] == '/') start = i + 1;
  }
  if (start == 0 && length >= 2 && IsLetter(file[0]) && file[1] == ':') start = 2;
  length = WithoutTrailingDots(file + start, length - start);
  // The lines are those of the request's rules for the name as given.
  if (length == 0) return "the shortcut file has no name";
  if (length == kEndingLength && EndsInLnk(file + start, length))
    return "the shortcut's name is only the ending .lnk";
  return nullptr;
}

// The whole path of a request's value in `full` (MAX_PATH units).
bool FullPath(const char* value, wchar_t* full, Message* error) {
  const DWORD length = GetFullPathNameW(WideValue(value), MAX_PATH, full, nullptr);
  if (length == 0) return FailWithLastError(error, "cannot resolve ", value);
  if (length >= MAX_PATH) return Fail(error, "cannot resolve ", value, ": path too long");
  return true;
}

// The shell only takes a file ending in ".lnk" for a shortcut: a name without
// that ending (in any case) gets it appended, after the trailing dots and
// blanks that the system drops (which GetFullPathNameW may have dropped
// already). `path` has room for MAX_PATH units.
bool EndInLnk(wchar_t* path, const char* value, Message* error) {
  const size_t name = NameStart(path);
  const size_t length = name + WithoutTrailingDots(path + name, WideLength(path) - name);
  path[length] = 0;
  if (EndsInLnk(path, length)) return true;
  // The line names the shortcut as the request gave it, as every line about
  // saving it does.
  if (length + kEndingLength >= MAX_PATH)
    return Fail(error, "cannot save ", value, ": path too long");
  CopyWide(path + length, kEnding);
  return true;
}

} // namespace

bool RequestPaths(const Request& request, wchar_t* target, wchar_t* file, Message* error) {
  if (!CanBeFile(WideValue(request.target)))
    return Fail(error, "cannot make a shortcut to ", request.target, ": it can never be a file");
  const char* why = WhyNoName(WideValue(request.file));
  if (why != nullptr) return Fail(error, why, ": ", request.file);
  return FullPath(request.target, target, error) && FullPath(request.file, file, error) &&
         EndInLnk(file, request.file, error);
}

bool WholePath(const wchar_t* path, wchar_t* full) {
  const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH;
}

bool FoldCase(const wchar_t* path, wchar_t* upper) {
  return LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path, -1, upper, MAX_PATH) != 0;
}

bool SamePath(const wchar_t* a, const wchar_t* b) {
  wchar_t upperA[MAX_PATH];
  wchar_t upperB[MAX_PATH];
  if (!FoldCase(a, upperA) || !FoldCase(b, upperB)) return false;
  size_t i = 0;
  while (upperA[i] != 0 && upperA[i] == upperB[i])
    ++i;
  return upperA[i] == upperB[i];
}

void CopyWide(wchar_t* to, const wchar_t* from) {
  while ((*to++ = *from++) != 0) {
  }
}

size_t WideLength(const wchar_t* text) {
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

void WriteWideHex(wchar_t* to, unsigned long value) {
  char digits[8];
  WriteHex(digits, value);
  for (int i = 0; i < 8; ++i)
    to[i] = digits[i];
}

size_t NameStart(const wchar_t* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != 0; ++i) {
    if (path[i] == '\\') start = i + 1;
  }
  return start;
}

} // namespace shortcut
