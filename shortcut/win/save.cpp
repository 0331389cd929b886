// SPDX-License-Identifier: Zlib
// Windows side of the tool: a shortcut replaced in one step, runs for one
// shortcut in turn, and error texts.
//
// Runs for one shortcut are serialised by a named mutex, whose name comes from
// the shortcut's full path: a run waits up to a minute for it, and a mutex
// whose owner was killed counts as taken. Holding it, a run refuses to replace
// a file that is not a Shell Link, removes the temporary files that killed
// runs for the shortcut left, and writes the new bytes to a temporary file of
// its own in the same folder, marked for deletion as soon as it is open: if
// the tool is killed while it writes, the system removes the file when it
// closes the tool's handles. FlushFileBuffers puts the bytes on the disk;
// then the mark is taken back and MoveFileExW renames the file over the old
// one in one step. The rename is the file system's: no call here waits for it
// to reach the disk. The folder holds the old file or the new one, whole;
// only a kill between taking the mark back and the move (a close and the
// move, no writing) leaves the complete new file under its temporary name,
// which the next run for the shortcut removes.
#include "shortcut/win/save.h"
#include "shortcut/hash.h"

namespace shortcut {

const LinkStart kLinkStart = {0x4C, {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}};

void CopyWide(wchar_t* to, const wchar_t* from) {
  while ((*to++ = *from++) != 0) {
  }
}

// Called from two places; one copy of its loop is smaller than two.
__attribute__((noinline)) size_t NameStart(const wchar_t* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != 0; ++i) {
    if (path[i] == '\\') start = i + 1;
  }
  return start;
}

bool AppendResult(Message* error, HRESULT result) {
  AppendHex(error, static_cast<unsigned long>(result));
  Append(error, " ");
  // The system's words go straight into the line. They end in a line break,
  // which the report turns into blanks at the end of the line and drops.
  error->length +=
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(result), 0, error->text + error->length,
                     static_cast<DWORD>(Message::kCapacity - error->length), nullptr);
  return false;
}

bool AppendLastError(Message* error) {
  return AppendResult(error, HRESULT_FROM_WIN32(GetLastError()));
}

bool FailWith(Message* error, HRESULT result, const char* what, const char* detail) {
  Fail(error, what, detail, ": ");
  return AppendResult(error, result);
}

namespace {

// "cannot save", the shortcut and the words for the last error.
bool FailSave(Message* error, const char* text) {
  Fail(error, "cannot save ", text, ": ");
  return AppendLastError(error);
}

// Eight upper-case hexadecimal digits, as UTF-16.
void WriteWideHex(wchar_t* to, unsigned long value) {
  char digits[8];
  WriteHex(digits, value);
  for (int i = 0; i < 8; ++i)
    to[i] = digits[i];
}

// The shortcut's key: "~sc" and eight hexadecimal digits of its full path in
// upper case, as the file system compares names. It names the lock of the runs
// for the shortcut and begins the names of their temporary files. Should the
// case mapping fail, every shortcut gets the key of the empty text: runs then
// wait for more of each other than they need to, and no more than that.
void WriteKey(const wchar_t* path, wchar_t* key) {
  wchar_t upper[MAX_PATH];
  const int units = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path, -1, upper, MAX_PATH);
  CopyWide(key, L"~sc");
  WriteWideHex(key + 3, Fnv1a(upper, static_cast<size_t>(units) * sizeof(wchar_t)));
  key[11] = 0;
}

// Takes the lock of the shortcut with this key, a mutex named by the key in
// the session's namespace: waits up to a minute for a run that holds it; a
// lock whose holder was killed is taken as it is.
HANDLE Lock(const wchar_t* key, const char* text, Message* error) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, key);
  const DWORD waited = mutex != nullptr ? WaitForSingleObject(mutex, 60000) : WAIT_FAILED;
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return mutex;
  // A minute gone gives the system's words for a wait that timed out;
  // anything else, the last error.
  if (waited == WAIT_TIMEOUT)
    FailWith(error, HRESULT_FROM_WIN32(WAIT_TIMEOUT), "cannot save ", text);
  else
    FailSave(error, text);
  return nullptr;
}

// 1 when a Shell Link stands at the path, 0 when nothing does, -1 (with the
// reason in `error`) for anything else: a file that is not a shortcut stays
// as it is, and so does one that cannot be read.
int Existing(const wchar_t* path, const char* text, Message* error) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD start[5];
    DWORD read = 0;
    const BOOL done = ReadFile(file, start, sizeof start, &read, nullptr);
    // Closing keeps the last error of a failed read.
    CloseHandle(file);
    if (done) {
      // Compared as the five words that they are.
      const DWORD* want = reinterpret_cast<const DWORD*>(&kLinkStart);
      bool link = read == sizeof start;
      for (int i = 0; i < 5; ++i)
        link = link && start[i] == want[i];
      if (link) return 1;
      Fail(error, "cannot save ", text, ": a file that is not a shortcut stands there");
      return -1;
    }
  } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
    return 0;
  }
  FailSave(error, text);
  return -1;
}

// The pattern of the temporary files' names for the shortcut with this key,
// at `name`: the key, eight question marks for the digits of a run's process
// and ".tmp". Called from two places, like NameStart.
__attribute__((noinline)) void WriteTemporaryPattern(wchar_t* name, const wchar_t* key) {
  CopyWide(name, key);
  CopyWide(name + 11, L"????????.tmp");
}

// Removes the temporary files that killed runs for the shortcut left: the
// names of its key in `name`, which holds the folder up to `stem` (where the
// name starts) and has room for any file name after it. A run holds the lock
// while its temporary file exists, so none of these is in use. One that
// cannot be removed stays, with any after it: they are no shortcut, and the
// next run tries again.
void RemoveLeftovers(wchar_t* name, size_t stem, const wchar_t* key) {
  // Each search starts afresh, until none is found or one cannot be removed;
  // the searches end with the process, like every object of the tool.
  WIN32_FIND_DATAW found;
  for (;;) {
    WriteTemporaryPattern(name + stem, key);
    if (FindFirstFileW(name, &found) == INVALID_HANDLE_VALUE) return;
    CopyWide(name + stem, found.cFileName);
    if (!DeleteFileW(name)) return;
  }
}

// Marks the open file for deletion when its last handle closes, or takes the
// mark back.
bool MarkForDeletion(HANDLE file, bool doomed) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = doomed ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

bool WriteWhole(HANDLE file, const void* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(file, bytes, count, &written, nullptr) && written == count &&
         FlushFileBuffers(file);
}

// The save itself, with the lock held. The temporary file is the pattern with
// eight hexadecimal digits of the process's ID: a name of this run's own,
// which runs that do not share the lock (other sessions, other spellings of
// the path) cannot take from it.
bool Save(const wchar_t* path, const wchar_t* key, const char* text, const void* bytes, DWORD count,
          Message* error) {
  wchar_t temporary[2 * MAX_PATH];
  CopyWide(temporary, path);
  const size_t stem = NameStart(temporary);
  if (stem + sizeof L"~sc00000000PPPPPPPP.tmp" / sizeof(wchar_t) > MAX_PATH)
    return Fail(error, "cannot save ", text, ": path too long");
  RemoveLeftovers(temporary, stem, key);
  WriteTemporaryPattern(temporary + stem, key);
  WriteWideHex(temporary + stem + 11, GetCurrentProcessId());
  // No sharing: nothing else writes into this run's file.
  HANDLE file = CreateFileW(temporary, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailSave(error, text);

  const bool marked = MarkForDeletion(file, true);
  bool saved = WriteWhole(file, bytes, count) && (!marked || MarkForDeletion(file, false));
  // Closing keeps the last error of a failed step. A file still marked goes
  // with the close; the deletion below is for one that was never marked.
  CloseHandle(file);
  saved = saved && MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING);
  if (saved) return true;
  FailSave(error, text);
  DeleteFileW(temporary);
  return false;
}

} // namespace

bool PutInPlace(const wchar_t* path, const char* text, const void* bytes, DWORD count,
                bool* replaced, Message* error) {
  wchar_t key[12];
  WriteKey(path, key);
  HANDLE lock = Lock(key, text, error);
  if (lock == nullptr) return false;
  const int existing = Existing(path, text, error);
  const bool saved = existing >= 0 && Save(path, key, text, bytes, count, error);
  ReleaseMutex(lock);
  *replaced = existing > 0;
  return saved;
}

} // namespace shortcut
