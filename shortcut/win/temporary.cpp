// SPDX-License-Identifier: Zlib
// Each run's temporary file and its mark. The file's name is random, so that
// no one can plant anything under it in advance, and it is created
// exclusively. While it exists, the run's mark, a value named by the
// shortcut's key under a volatile key of the user's, records its path and its
// identity in the file system (volume and file index); the run drops the mark
// once the file is gone or in place. So a mark found by the next run is the
// sign of a killed run, and the only place where a leftover can be: no run
// searches the folder. Another user can neither write the mark nor make a file
// that has the identity it records; a link planted at the name leads to
// another file, with another identity, which is left alone.
#include "shortcut/win/temporary.h"
#include "shortcut/win/paths.h"

namespace shortcut {
namespace {

// Volatile: the key lives in memory and is gone when the user logs off, so the
// tool leaves nothing in the registry; a leftover of a run killed before then
// stays as a hidden file, the smaller harm.
const wchar_t kMarks[] = L"Software\\pinlink-kovra shortcut marks";

// Where a run's temporary file is, and which file it is.
struct Mark {
  wchar_t path[MAX_PATH];
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};

// The user's key of marks, opened once for the run; null when the registry
// refuses it, and then no mark is kept.
HKEY Marks() {
  static HKEY marks = nullptr;
  if (marks == nullptr)
    RegCreateKeyExW(HKEY_CURRENT_USER, kMarks, 0, nullptr, REG_OPTION_VOLATILE,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &marks, nullptr);
  return marks;
}

// The mark's name: the shortcut's key and the session, since the lock, a
// mutex of the session's namespace, lets runs of two sessions save at once.
void WriteMarkName(const wchar_t* key, wchar_t* name) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  CopyWide(name, key);
  WriteWideHex(name + kKeyLength, session);
  name[kKeyLength + 8] = 0;
}

// Whether the caller owns the open file (it needs READ_CONTROL).
bool OwnedByCaller(HANDLE file) {
  union {
    SECURITY_DESCRIPTOR header;
    unsigned char room[1024];
  } descriptor;
  DWORD needed = 0;
  if (!GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, &descriptor, sizeof descriptor,
                               &needed))
    return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(&descriptor, &owner, &defaulted) || owner == nullptr)
    return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  union {
    TOKEN_USER user;
    unsigned char room[256];
  } caller;
  const BOOL known = GetTokenInformation(token, TokenUser, &caller, sizeof caller, &needed);
  CloseHandle(token);
  return known && EqualSid(owner, caller.user.User.Sid);
}

// Whether the open file is the one that the mark records: the same identity,
// a plain file (no folder, device or reparse point) with this one name, owned
// by the caller.
bool IsTheLeftover(HANDLE file, const Mark& mark) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  const DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;
  return (info.dwFileAttributes & kNotPlain) == 0 && info.nNumberOfLinks == 1 &&
         info.dwVolumeSerialNumber == mark.volume && info.nFileIndexHigh == mark.indexHigh &&
         info.nFileIndexLow == mark.indexLow && OwnedByCaller(file);
}

// A temporary file's name at `name`: "~sc", a random GUID's 32 hexadecimal
// digits and ".tmp".
bool WriteRandomName(wchar_t* name) {
  GUID guid;
  const HRESULT result = CoCreateGuid(&guid);
  if (FAILED(result)) {
    SetLastError(static_cast<DWORD>(HRESULT_CODE(result)));
    return false;
  }
  const unsigned char* tail = guid.Data4;
  CopyWide(name, L"~sc");
  WriteWideHex(name + 3, guid.Data1);
  WriteWideHex(name + 11, static_cast<unsigned long>(guid.Data2) << 16 | guid.Data3);
  WriteWideHex(name + 19,
               static_cast<unsigned long>(tail[0]) << 24 | tail[1] << 16 | tail[2] << 8 | tail[3]);
  WriteWideHex(name + 27,
               static_cast<unsigned long>(tail[4]) << 24 | tail[5] << 16 | tail[6] << 8 | tail[7]);
  CopyWide(name + 35, L".tmp");
  return true;
}

} // namespace

bool MarkForDeletion(HANDLE file, bool doomed) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = doomed ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

void CleanUpAfterKilledRun(const wchar_t* key) {
  HKEY marks = Marks();
  if (marks == nullptr) return;
  wchar_t name[kKeyLength + 9];
  WriteMarkName(key, name);
  Mark mark;
  DWORD type = 0;
  DWORD size = sizeof mark;
  if (RegQueryValueExW(marks, name, nullptr, &type, reinterpret_cast<BYTE*>(&mark), &size) ==
      ERROR_FILE_NOT_FOUND)
    return;
  if (type == REG_BINARY && size == sizeof mark) {
    mark.path[MAX_PATH - 1] = 0;
    // No sharing: a file that someone holds open is left as it is. The flag
    // opens a reparse point itself, not what it leads to.
    HANDLE file = CreateFileW(mark.path, DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (IsTheLeftover(file, mark)) MarkForDeletion(file, true);
      CloseHandle(file);
    }
  }
  RegDeleteValueW(marks, name);
}

HANDLE CreateTemporary(const wchar_t* path, const wchar_t* key, wchar_t* temporary, bool* marked) {
  CopyWide(temporary, path);
  if (!WriteRandomName(temporary + NameStart(temporary))) return INVALID_HANDLE_VALUE;
  // No sharing: nothing else writes into this run's file. CREATE_NEW fails on
  // anything that stands at the name, a link included, and follows none.
  HANDLE file = CreateFileW(temporary, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  *marked = MarkForDeletion(file, true);
  // Without its identity, a leftover could not be told from another file:
  // then no mark is set, and a kill before the move leaves the file.
  BY_HANDLE_FILE_INFORMATION info;
  HKEY marks = Marks();
  if (marks != nullptr && GetFileInformationByHandle(file, &info)) {
    Mark mark = {};
    CopyWide(mark.path, temporary);
    mark.volume = info.dwVolumeSerialNumber;
    mark.indexHigh = info.nFileIndexHigh;
    mark.indexLow = info.nFileIndexLow;
    wchar_t name[kKeyLength + 9];
    WriteMarkName(key, name);
    RegSetValueExW(marks, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&mark), sizeof mark);
  }
  return file;
}

void ForgetTemporary(const wchar_t* key) {
  HKEY marks = Marks();
  if (marks == nullptr) return;
  wchar_t name[kKeyLength + 9];
  WriteMarkName(key, name);
  RegDeleteValueW(marks, name);
}

} // namespace shortcut
