// SPDX-License-Identifier: Zlib
// The request's paths in UTF-16, made whole as the system makes them, and the
// file system's answer to whether two of them name one file. The values are
// the command line's own UTF-16 units (WideValue), so every limit is counted
// in UTF-16 units, as the system counts it. The rules of what a request may
// name are the shared ones (CheckRequestPaths).
#include "shortcut/win/paths.h"
#include "shortcut/win/wide.h"
#include "shortcut/win/words.h"

namespace shortcut {
namespace {

// The system drops the dots and blanks at the end of a path's last step when
// it makes the path whole: "Tool.lnk. " is Tool.lnk.
size_t WithoutTrailingDots(const wchar_t* text, size_t length) {
  while (length > 0 && (text[length - 1] == '.' || text[length - 1] == ' '))
    --length;
  return length;
}

// The whole path of a request's value in `full` (MAX_PATH units).
bool FullPath(const char* value, wchar_t* full, Message* error) {
  const DWORD length = GetFullPathNameW(WideValue(value), MAX_PATH, full, nullptr);
  if (length == 0) return FailWithLastError(error, "cannot resolve ", value);
  if (length >= MAX_PATH) return Fail(error, "cannot resolve ", value, ": path too long");
  return true;
}

// The shell only takes a file ending in ".lnk" for a shortcut: a name without
// that ending (in any case, after the trailing dots and blanks that the system
// drops) gets it appended. GetFullPathNameW may have dropped those already; a
// path taken as it is (\\?\) keeps them. `path` has room for MAX_PATH units.
bool EndInLnk(wchar_t* path, const char* value, Message* error) {
  const size_t name = NameStart(path);
  const size_t length = name + WithoutTrailingDots(path + name, WideLength(path) - name);
  path[length] = 0;
  const char* given = ShortcutName(value, Paths::kWindows);
  if (EndsInLinkEnding(given, KeptLength(given, Paths::kWindows))) return true;
  // The line names the shortcut as the request gave it, as every line about
  // saving it does.
  const size_t ending = sizeof kLinkEnding - 1;
  if (length + ending >= MAX_PATH) return Fail(error, "cannot save ", value, ": path too long");
  for (size_t i = 0; i <= ending; ++i)
    path[length + i] = static_cast<wchar_t>(kLinkEnding[i]);
  return true;
}

// A path's length without one backslash at its end.
int WithoutTrailingBackslash(const wchar_t* path) {
  const size_t length = WideLength(path);
  return static_cast<int>(length > 0 && path[length - 1] == '\\' ? length - 1 : length);
}

// What the file system says an existing file is: the final path of the open
// file and its volume and index. The link is followed, as the shell follows it
// when it starts the shortcut; folders open too.
struct Identity {
  wchar_t final[1024];
  BY_HANDLE_FILE_INFORMATION info;
};

// Opens a path to look at what it is, shared with everyone, folders too.
HANDLE OpenToLook(const wchar_t* path, DWORD flags) {
  return CreateFileW(path, FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether two open files have one volume and one index.
bool SameIndex(const BY_HANDLE_FILE_INFORMATION& x, const BY_HANDLE_FILE_INFORMATION& y) {
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool Identify(const wchar_t* path, Identity* identity) {
  HANDLE file = OpenToLook(path, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD room = sizeof identity->final / sizeof identity->final[0];
  const DWORD length = GetFinalPathNameByHandleW(file, identity->final, room, FILE_NAME_NORMALIZED);
  const bool known =
      length > 0 && length < room && GetFileInformationByHandle(file, &identity->info);
  CloseHandle(file);
  return known;
}

} // namespace

bool RequestPaths(const Request& request, wchar_t* target, wchar_t* file, Message* error) {
  return FullPath(request.target, target, error) && FullPath(request.file, file, error) &&
         EndInLnk(file, request.file, error);
}

bool WholePath(const wchar_t* path, wchar_t* full) {
  const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH;
}

bool SameText(const wchar_t* a, const wchar_t* b, bool anyCase) {
  return CompareStringOrdinal(a, -1, b, -1, anyCase ? TRUE : FALSE) == CSTR_EQUAL;
}

bool SameFile(const wchar_t* a, const wchar_t* b) {
  static Identity first;
  static Identity second;
  if (Identify(a, &first) && Identify(b, &second)) {
    return SameText(first.final, second.final, true) && SameIndex(first.info, second.info);
  }
  return CompareStringOrdinal(a, WithoutTrailingBackslash(a), b, WithoutTrailingBackslash(b),
                              TRUE) == CSTR_EQUAL;
}

void FolderOf(const wchar_t* target, wchar_t* folder) {
  CopyWide(folder, target);
  size_t cut = NameStart(folder);
  const bool driveRoot = cut == 3 && folder[1] == ':';
  if (cut > 0 && !driveRoot) --cut;
  folder[cut] = 0;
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

size_t NameStart(const wchar_t* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != 0; ++i) {
    if (path[i] == '\\') start = i + 1;
  }
  return start;
}

bool StandsAt(HANDLE file, const wchar_t* path) {
  HANDLE found = OpenToLook(path, FILE_FLAG_OPEN_REPARSE_POINT);
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool same = found != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &a) &&
                    GetFileInformationByHandle(found, &b) && SameIndex(a, b);
  if (found != INVALID_HANDLE_VALUE) CloseHandle(found);
  return same;
}

bool OpenedAtItsName(HANDLE file, const wchar_t* path) {
  static wchar_t final[1024];
  static wchar_t folder[MAX_PATH];
  const DWORD room = sizeof final / sizeof final[0];
  const DWORD length = GetFinalPathNameByHandleW(file, final, room, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= room) return false;
  // The name in its long form, as the final path gives it.
  const DWORD longLength = GetLongPathNameW(path, folder, MAX_PATH);
  if (longLength == 0 || longLength >= MAX_PATH) CopyWide(folder, path);
  const size_t name = NameStart(final);
  const size_t given = NameStart(folder);
  if (!SameText(final + name, folder + given, true)) return false;
  final[name] = 0;
  folder[given] = 0;
  return SameFile(final, folder);
}

} // namespace shortcut
