// Windows side of the tool: a file replaced in one step, and error texts.
//
// The new bytes go to a temporary file in the same folder, which is marked for
// deletion as soon as it exists: if the tool is killed while it writes, the
// system removes the file when it closes the tool's handles. Once the bytes
// are on the disk the mark is taken back and the file is moved over the old
// one with MoveFileExA, which replaces it in one step and returns only when
// the move is on the disk. The folder then holds the old file or the new one,
// whole, and nothing else.
#include "tools/shortcut/win/save.h"

namespace shortcut {

void CutToFolder(char* path) {
  char* slash = nullptr;
  for (char* p = path; *p != 0; ++p) {
    if (*p == '\\') slash = p;
  }
  if (slash == nullptr) return;
  if (slash == path + 2 && path[1] == ':') ++slash;
  *slash = 0;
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

// A short name, so that it fits wherever the shortcut's own name does not
// come close to the limit: ~sc, eight hexadecimal digits, .tmp.
bool TemporaryName(const char* path, DWORD serial, char* name, Message* error) {
  char leaf[] = "\\~sc00000000.tmp";
  WriteHex(leaf + 4, serial);
  CopyText(name, path);
  CutToFolder(name);
  const size_t length = Length(name);
  if (length + sizeof leaf > MAX_PATH) return Fail(error, "cannot save ", path, ": path too long");
  CopyText(name + length, leaf);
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

bool WriteWhole(HANDLE file, const void* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(file, bytes, count, &written, nullptr) && written == count &&
         FlushFileBuffers(file);
}

} // namespace

bool PutInPlace(const char* path, const void* bytes, DWORD count, Message* error) {
  char temporary[MAX_PATH];
  HANDLE file = INVALID_HANDLE_VALUE;
  const DWORD serial = GetCurrentProcessId() << 12;
  for (DWORD attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 64; ++attempt) {
    if (!TemporaryName(path, serial + attempt, temporary, error)) return false;
    file = CreateFileA(temporary, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    Fail(error, "cannot save ", path, ": ");
    return AppendLastError(error);
  }

  const bool marked = MarkForDeletion(file, true);
  const bool written = WriteWhole(file, bytes, count) && (!marked || MarkForDeletion(file, false));
  if (!written) {
    Fail(error, "cannot write ", path, ": ");
    AppendLastError(error);
    CloseHandle(file);
    if (!marked) DeleteFileA(temporary);
    return false;
  }
  CloseHandle(file);
  if (!MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(error, "cannot save ", path, ": ");
    AppendLastError(error);
    DeleteFileA(temporary);
    return false;
  }
  return true;
}

} // namespace shortcut
