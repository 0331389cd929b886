// SPDX-License-Identifier: Zlib
// Windows side of the tool: a shortcut replaced or removed in one step, and
// runs for one shortcut in turn.
//
// Runs for one shortcut are serialised by a named mutex, whose name comes from
// the shortcut's whole path: a run waits up to a minute for it, and a mutex
// whose owner was killed counts as taken. Holding it, a run first removes
// what a killed run for the shortcut left (shortcut/win/temporary.cpp), then
// reads the file at the name: it refuses to replace one that is not a Shell
// Link, and leaves one that holds the new bytes already as it is. Otherwise it
// writes the new bytes to a temporary file of its own in the same folder,
// marked for deletion as soon as it is open: if the tool is killed while it
// writes, the system removes the file when it closes the tool's handles.
// FlushFileBuffers puts the bytes on the disk; then the mark is taken back and
// MoveFileExW renames the file over the old one in one step. The rename is the
// file system's: no call here waits for it to reach the disk. The folder holds
// the old file or the new one, whole; only a kill between taking the mark back
// and the move (a close and the move, no writing) leaves the complete new file
// under its temporary name, which the next run for the shortcut removes.
#include "shortcut/win/save.h"
#include "shortcut/hash.h"
#include "shortcut/win/paths.h"
#include "shortcut/win/temporary.h"
#include "shortcut/win/words.h"

namespace shortcut {

const LinkStart kLinkStart = {0x4C, {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}};

namespace {

bool SameBytes(const void* a, const void* b, DWORD count) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (DWORD i = 0; i < count; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// Whether the bytes begin as every Shell Link does.
bool IsShellLink(const unsigned char* bytes, DWORD count) {
  return count >= sizeof kLinkStart && SameBytes(bytes, &kLinkStart, sizeof kLinkStart);
}

// The shortcut's key: "~sc" and eight hexadecimal digits of its whole path in
// upper case, as the file system compares names. It names the lock of the
// runs for the shortcut and their mark. Should the case mapping fail, every
// shortcut gets the key of the empty text: runs then wait for more of each
// other than they need to, and no more than that.
void WriteKey(const wchar_t* path, wchar_t* key) {
  wchar_t upper[MAX_PATH];
  // The hash takes the zero too, as it always has: the same path keeps its key.
  const size_t units = FoldCase(path, upper) ? WideLength(upper) + 1 : 0;
  CopyWide(key, L"~sc");
  WriteWideHex(key + 3, Fnv1a(upper, units * sizeof(wchar_t)));
  key[kKeyLength] = 0;
}

// Takes the lock of the shortcut with this key, a mutex named by the key in
// the session's namespace: waits up to a minute for a run that holds it; a
// lock whose holder was killed is taken as it is. Holding it, a run first
// removes what a killed run for the shortcut left, whether it then creates
// the link or removes it.
HANDLE Lock(const wchar_t* key, const char* text, Message* error) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, key);
  const DWORD waited = mutex != nullptr ? WaitForSingleObject(mutex, 60000) : WAIT_FAILED;
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    CleanUpAfterKilledRun(key);
    return mutex;
  }
  // A minute gone gives the system's words for a wait that timed out;
  // anything else, the last error.
  if (waited == WAIT_TIMEOUT)
    FailWith(error, HRESULT_FROM_WIN32(WAIT_TIMEOUT), "cannot save ", text);
  else
    FailWithLastError(error, "cannot save ", text);
  return nullptr;
}

bool WriteWhole(HANDLE file, const void* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(file, bytes, count, &written, nullptr) && written == count &&
         FlushFileBuffers(file);
}

// The save itself, with the lock held: this run's temporary file, written,
// flushed and moved over the shortcut. The move is tried again while the
// system says that the shortcut is in use (a reader of the desktop may hold
// it open for a moment), for at most a second; then the old file stays.
bool Save(const wchar_t* path, const wchar_t* key, const char* text, const void* bytes, DWORD count,
          Message* error) {
  if (NameStart(path) + kTemporaryNameLength >= MAX_PATH)
    return Fail(error, "cannot save ", text, ": path too long");
  wchar_t temporary[MAX_PATH];
  bool marked = false;
  HANDLE file = CreateTemporary(path, key, temporary, &marked);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError(error, "cannot save ", text);

  bool saved = WriteWhole(file, bytes, count) && (!marked || MarkForDeletion(file, false));
  // Closing keeps the last error of a failed step. A file still marked goes
  // with the close; the deletion below is for one that was never marked, or
  // whose move failed.
  CloseHandle(file);
  saved = saved && Retried([&] { return MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING); });
  if (!saved) {
    FailWithLastError(error, "cannot save ", text);
    // A temporary file that cannot be removed keeps its mark, for the next
    // run to try again.
    if (!DeleteFileW(temporary) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  }
  ForgetTemporary(key);
  return saved;
}

} // namespace

HANDLE TakeLock(const wchar_t* path, const char* text, Message* error) {
  wchar_t key[kKeyLength + 1];
  WriteKey(path, key);
  return Lock(key, text, error);
}

Found ReadExisting(const wchar_t* path, DWORD access, const char* verb, const char* text,
                   unsigned char* bytes, Existing* existing, Message* error) {
  existing->file = INVALID_HANDLE_VALUE;
  existing->count = 0;
  // A removal opens a reparse point itself, and deletes what it opened; it
  // waits, as a replace does, while another process has the file in use.
  const bool removal = (access & DELETE) != 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto open = [&] {
    file = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, removal ? FILE_FLAG_OPEN_REPARSE_POINT : 0, nullptr);
    return file != INVALID_HANDLE_VALUE;
  };
  if (!(removal ? Retried(open) : open())) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Found::kNothing;
    FailWithLastError(error, verb, text);
    return Found::kRefused;
  }
  DWORD count = 0;
  if (!ReadFile(file, bytes, kLinkRoom, &count, nullptr)) {
    FailWithLastError(error, verb, text);
    CloseHandle(file);
    return Found::kRefused;
  }
  // A link larger than the room is read in part: it differs from any link
  // the tool writes, and its start still holds its target.
  if (!IsShellLink(bytes, count)) {
    Fail(error, verb, text, ": a file that is not a shortcut stands there");
    CloseHandle(file);
    return Found::kRefused;
  }
  existing->file = file;
  existing->count = count;
  return Found::kLink;
}

bool PutInPlace(const wchar_t* path, const char* text, const unsigned char* bytes, DWORD count,
                Change* change, Message* error) {
  wchar_t key[kKeyLength + 1];
  WriteKey(path, key);
  HANDLE lock = Lock(key, text, error);
  if (lock == nullptr) return false;
  static unsigned char old[kLinkRoom];
  Existing existing;
  const Found found = ReadExisting(path, GENERIC_READ, "cannot save ", text, old, &existing, error);
  if (existing.file != INVALID_HANDLE_VALUE) CloseHandle(existing.file);
  bool saved = false;
  if (found == Found::kLink && existing.count == count && SameBytes(old, bytes, count)) {
    *change = Change::kUnchanged;
    saved = true;
  } else if (found != Found::kRefused) {
    *change = found == Found::kLink ? Change::kReplaced : Change::kCreated;
    saved = Save(path, key, text, bytes, count, error);
  }
  ReleaseMutex(lock);
  return saved;
}

bool RemoveOpened(HANDLE file) {
  const bool removed = MarkForDeletion(file, true);
  // Closing keeps the last error of a refused mark.
  CloseHandle(file);
  return removed;
}

bool InUse(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION;
}

} // namespace shortcut
