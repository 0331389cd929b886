// SPDX-License-Identifier: Zlib
// Windows side of the tool: a file replaced in one step, and error texts.
//
// The new bytes go to a temporary file in the same folder, which is marked for
// deletion as soon as it is open: if the tool is killed while it writes, the
// system removes the file when it closes the tool's handles. Once the bytes
// are on the disk the mark is taken back and the file is moved over the old
// one with MoveFileExA, which replaces it in one step and returns only when
// the move is on the disk. The folder then holds the old file or the new one,
// whole, and nothing else; only a kill between taking the mark back and the
// move (a close and the move, no writing) leaves the complete new file under
// the temporary name, which the next run for the shortcut replaces.
#include "shortcut/win/save.h"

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

// The temporary file of a shortcut: in its folder, under a short name, so that
// it fits wherever the shortcut's own name does not come close to the limit:
// ~sc, eight hexadecimal digits of the shortcut's path (ASCII case ignored, as
// the file system does) and .tmp. Every run for one shortcut uses the same
// name, so that a run replaces what a run killed in the moment between the
// naming and the move left behind.
bool TemporaryName(const char* path, char* name, Message* error) {
  unsigned long hash = 2166136261u;
  for (const char* p = path; *p != 0; ++p)
    hash = (hash ^ static_cast<unsigned char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p)) * 16777619u;
  char leaf[] = "\\~sc00000000.tmp";
  WriteHex(leaf + 4, hash);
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
  if (!TemporaryName(path, temporary, error)) return false;
  // No sharing: a second run for the same shortcut at the same time fails
  // here rather than write into this one's file.
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Fail(error, "cannot save ", path, ": ");
    return AppendLastError(error);
  }

  const bool marked = MarkForDeletion(file, true);
  bool saved = WriteWhole(file, bytes, count) && (!marked || MarkForDeletion(file, false));
  // Closing keeps the last error of a failed step. A file still marked goes
  // with the close; the deletion below is for one that was never marked.
  CloseHandle(file);
  saved = saved && MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (saved) return true;
  Fail(error, "cannot save ", path, ": ");
  AppendLastError(error);
  DeleteFileA(temporary);
  return false;
}

} // namespace shortcut
