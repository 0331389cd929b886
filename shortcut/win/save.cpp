// SPDX-License-Identifier: Zlib
// Windows side of the tool: the file at a shortcut's name, judged and then
// replaced or removed through the one handle that was judged.
//
// The link at the name is opened with DELETE access and shared for reading
// only, so that nobody else can write, rename or delete it while this run
// holds it (runs for one shortcut take turns by that alone), and only when it
// stands at the name itself, not behind a link that Wine followed. A replace writes
// the new bytes to a hidden temporary file beside the link (deleted by the
// system should the run die while it writes), renames the old link away
// through its handle, marks it for deletion and moves the new file in by its
// handle without replacing anything: a file that took the name in between
// stays where it is. Between the two renames no file stands at the name.
#include "shortcut/win/save.h"
#include "shortcut/win/paths.h"
#include "shortcut/win/words.h"

namespace shortcut {

const LinkStart kLinkStart = {0x4C, {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}};

namespace {

// A temporary file's name: "~shortcut-", a random GUID's 32 hexadecimal
// digits and ".tmp", plainly the tool's and never guessed in advance.
const size_t kTemporaryNameLength = 10 + 32 + 4;

bool SameBytes(const void* a, const void* b, DWORD count) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (DWORD i = 0; i < count; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// Whether the system's code says that another process has the file in use
// (access denied, a sharing or a lock violation), which passes in time.
bool InUse(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION;
}

// Runs `step` until it succeeds, or until it fails for another reason than a
// file in use, or until the file has been in use for a second, trying every
// 100 ms: a reader of the desktop may hold a link for a moment, and under
// Wine any open handle of a file stops its rename. The last error is the last
// try's.
template <typename Step> bool Retried(Step step) {
  const int kWaits = 10;
  const DWORD kWait = 100;
  for (int waited = 0;; ++waited) {
    if (step()) return true;
    const DWORD code = GetLastError();
    if (!InUse(code) || waited == kWaits) {
      SetLastError(code);
      return false;
    }
    Sleep(kWait);
  }
}

// A path beside `path` with a temporary file's name, in `temporary`.
bool TemporaryPath(const wchar_t* path, wchar_t* temporary) {
  GUID guid;
  const HRESULT result = CoCreateGuid(&guid);
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(HRESULT_CODE(result)));
    return false;
  }
  CopyWide(temporary, path);
  wchar_t* name = temporary + NameStart(temporary);
  CopyWide(name, L"~shortcut-");
  // The GUID's 16 bytes as they lie in memory, two digits each: any order of
  // random bytes is as random.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&guid);
  for (int i = 0; i < 32; ++i) {
    const int digit = (bytes[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15;
    name[10 + i] = static_cast<wchar_t>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  CopyWide(name + 42, L".tmp");
  return true;
}

// Marks the open file for deletion when its last handle closes, or takes the
// mark back.
bool MarkForDeletion(HANDLE file, bool doomed) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = doomed ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

// Renames the open file to `path` (a whole path in its folder), replacing
// nothing: a name that is taken gives ERROR_ALREADY_EXISTS.
bool RenameOpened(HANDLE file, const wchar_t* path) {
  union {
    FILE_RENAME_INFO info;
    unsigned char room[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(wchar_t)];
  } rename = {};
  rename.info.ReplaceIfExists = FALSE;
  rename.info.FileNameLength = static_cast<DWORD>(WideLength(path) * sizeof(wchar_t));
  CopyWide(rename.info.FileName, path);
  return SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof rename) != FALSE;
}

// Gives the open file the attributes of an ordinary file, shown again.
bool ShowOpened(HANDLE file) {
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// This run's temporary file beside `path`, created exclusively (CREATE_NEW
// fails on anything at the name, a link included, and follows none), hidden,
// shared with no one, holding `bytes` on the disk. Marked for deletion while
// it is written, so that a run killed meanwhile leaves nothing; the mark is
// taken back before it returns. INVALID_HANDLE_VALUE with the last error set
// on failure, the file gone (a file system that refuses the mark itself leaves
// it, empty: nothing is ever deleted by its name).
HANDLE WrittenTemporary(const wchar_t* path, const void* bytes, DWORD count) {
  wchar_t temporary[MAX_PATH];
  if (!TemporaryPath(path, temporary)) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileW(temporary, GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  DWORD written = 0;
  if (MarkForDeletion(file, true) && WriteFile(file, bytes, count, &written, nullptr) &&
      written == count && FlushFileBuffers(file) && MarkForDeletion(file, false))
    return file;
  // Closing keeps the last error of the failed step.
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

} // namespace

Found OpenExisting(const wchar_t* path, const char* verb, const char* text, unsigned char* bytes,
                   Existing* existing, Message* error) {
  existing->file = INVALID_HANDLE_VALUE;
  existing->count = 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto open = [&] {
    file = CreateFileW(path, GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return file != INVALID_HANDLE_VALUE;
  };
  if (!Retried(open)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Found::kNothing;
    FailWithLastError(error, verb, text);
    return Found::kRefused;
  }
  BY_HANDLE_FILE_INFORMATION info;
  DWORD count = 0;
  const DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  bool read = GetFileInformationByHandle(file, &info);
  if (read && !OpenedAtItsName(file, path)) {
    Fail(error, verb, text, ": the name leads to another file");
    CloseHandle(file);
    return Found::kRefused;
  }
  // A folder, a device or a reparse point is no link, whatever it reads as.
  const bool plain = read && (info.dwFileAttributes & kNotPlain) == 0;
  read = read && (!plain || ReadFile(file, bytes, kLinkRoom, &count, nullptr));
  if (!read) {
    FailWithLastError(error, verb, text);
    CloseHandle(file);
    return Found::kRefused;
  }
  // A link larger than the room is read in part: it differs from any link
  // the tool writes, and its start still holds its target.
  if (!plain || count < sizeof kLinkStart || !SameBytes(bytes, &kLinkStart, sizeof kLinkStart)) {
    Fail(error, verb, text, ": a file that is not a shortcut stands there");
    CloseHandle(file);
    return Found::kRefused;
  }
  existing->file = file;
  existing->count = count;
  existing->attributes = info.dwFileAttributes;
  return Found::kLink;
}

bool Replace(const wchar_t* path, const char* text, const unsigned char* bytes, DWORD count,
             HANDLE old, Message* error) {
  const bool free = old == INVALID_HANDLE_VALUE;
  if (NameStart(path) + kTemporaryNameLength >= MAX_PATH) {
    if (!free) CloseHandle(old);
    return Fail(error, "cannot save ", text, ": path too long");
  }
  HANDLE file = WrittenTemporary(path, bytes, count);
  bool saved = file != INVALID_HANDLE_VALUE;
  // The old link goes aside under a temporary name of its own, and is marked
  // for deletion at once: a run killed from then on leaves no old link.
  wchar_t aside[MAX_PATH];
  bool away = false;
  if (saved && !free) {
    saved = TemporaryPath(path, aside) && Retried([&] { return RenameOpened(old, aside); });
    away = saved;
    // A file other than the judged one at the aside name took the judged
    // one's place: it goes back, as a file that took the name.
    if (saved && !StandsAt(old, aside)) {
      saved = false;
      SetLastError(ERROR_ALREADY_EXISTS);
    }
    saved = saved && MarkForDeletion(old, true);
  }
  saved = saved && RenameOpened(file, path);
  if (saved) {
    // Moved in, the link is shown; should that fail, it stands hidden, which
    // the next run takes for a link to write again.
    saved = ShowOpened(file) || FailWithLastError(error, "cannot save ", text);
  } else {
    const DWORD code = GetLastError();
    // The old link back at its name, when that is free; otherwise it goes,
    // as the replace would have taken it. The temporary file goes in any case.
    if (away) {
      MarkForDeletion(old, false);
      if (!RenameOpened(old, path)) MarkForDeletion(old, true);
    }
    if (file != INVALID_HANDLE_VALUE) MarkForDeletion(file, true);
    SetLastError(code);
    if (code == ERROR_ALREADY_EXISTS)
      Fail(error, "cannot save ", text, ": another file took its name meanwhile, and stays");
    else
      FailWithLastError(error, "cannot save ", text);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!free) CloseHandle(old);
  return saved;
}

bool RemoveOpened(HANDLE file) {
  const bool removed = MarkForDeletion(file, true);
  // Closing keeps the last error of a refused mark.
  CloseHandle(file);
  return removed;
}

} // namespace shortcut
