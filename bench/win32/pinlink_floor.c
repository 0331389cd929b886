// SPDX-License-Identifier: Zlib
// The floor of pinlink.exe: the calls of the launcher's job and the end of the
// process, with a raw entry and nothing else (this file calls the Windows API
// directly, as a floor must): the command line, the desktop folder, the current
// directory, the tool's start, minimised, and the wait. No guarded calls, no
// heap, no export. The command is composed in a static buffer of the longest
// command line that Windows starts, so a request of any length that the
// system hands over fits.
#include <shlobj.h>
#include <windows.h>

// The longest command line that CreateProcessA takes, its zero included.
static char gLine[32767];

static char* Put(char* out, char* end, const char* s) {
  while (*s != 0 && out < end)
    *out++ = *s++;
  return out;
}

void ProcessEntry(void) {
  char* tail = GetCommandLineA();
  if (*tail == '"') {
    tail++;
    while (*tail != 0 && *tail != '"')
      tail++;
    if (*tail == '"') tail++;
  } else {
    while ((unsigned char)*tail > ' ')
      tail++;
  }
  while (*tail == ' ')
    tail++;
  char* separator = tail;
  while (*separator != 0 && *separator != ';')
    separator++;

  LPITEMIDLIST list;
  if (*separator == ';' && SHGetSpecialFolderLocation(NULL, CSIDL_DESKTOP, &list) == S_OK) {
    char desktop[512];
    char directory[MAX_PATH];
    char* line = gLine;
    char* end = gLine + sizeof gLine - 1;
    desktop[0] = 0;
    directory[0] = 0;
    SHGetPathFromIDListA(list, desktop);
    GetCurrentDirectoryA(MAX_PATH, directory);
    *separator = 0;
    char* p = Put(line, end, "shortcut /A:C /T:\"");
    p = Put(p, end, directory);
    p = Put(p, end, "\\");
    p = Put(p, end, tail);
    p = Put(p, end, "\" /F:\"");
    p = Put(p, end, desktop);
    p = Put(p, end, "\\");
    p = Put(p, end, separator + 1);
    p = Put(p, end, "\"");
    *p = 0;
    *separator = ';';

    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    char* z = (char*)&startup;
    for (unsigned i = 0; i < sizeof startup; i++)
      z[i] = 0;
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_MINIMIZE;
    if (CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
      WaitForSingleObject(process.hProcess, INFINITE);
  }
  ExitProcess(0);
}
