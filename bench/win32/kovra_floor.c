// SPDX-License-Identifier: Zlib
// The floor of kovra.exe: the eight file calls of the marker job and the end of
// the process, with a raw entry and nothing else (this file calls the Windows
// API directly, as a floor must). No guarded calls, no channels, no export.
#include <windows.h>

void ProcessEntry(void) {
  HANDLE file =
      CreateFileA("kovra.flg", GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    GetFileType(file);
    SetFilePointer(file, 0, NULL, FILE_BEGIN);
    SetEndOfFile(file);
    WriteFile(file, "kovra", 5, &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
    SetEndOfFile(file);
    CloseHandle(file);
  }
  ExitProcess(0);
}
