// SPDX-License-Identifier: Zlib
// POSIX side: process start-up and end: the command line and start-up record
// that a parent on this layer handed over, the module handle, and sleeping.
#include "platform/posix/cmdline.h"
#include "platform/posix/internal.h"
#include "platform/posix/process.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

namespace {

char* gCommandLine = nullptr;
DWORD gStartupFlags = 0;
WORD gShowWindow = 0;

// An argument that begins with a blank or a tab is quoted: the frame passes
// over the blanks before the tail, and a Linux name may begin with one.
bool QuotedWhenJoined(const char* argument) {
  return argument[0] == ' ' || argument[0] == '\t';
}

// Joins the program's name (quoted when it holds a blank) and its arguments
// with single blanks, as a shell hands them over.
char* JoinArguments(int argc, char** argv) {
  size_t length = 3;
  for (int i = 0; i < argc; i++)
    length += (QuotedWhenJoined(argv[i]) ? QuoteArgument(argv[i], nullptr) : strlen(argv[i])) + 1;
  char* line = static_cast<char*>(LayerAlloc(length, false));
  if (line == nullptr) return nullptr;
  char* p = line;
  bool quote = argc > 0 && strchr(argv[0], ' ') != nullptr;
  if (quote) *p++ = '"';
  if (argc > 0) p = stpcpy(p, argv[0]);
  if (quote) *p++ = '"';
  for (int i = 1; i < argc; i++) {
    *p++ = ' ';
    p = QuotedWhenJoined(argv[i]) ? p + QuoteArgument(argv[i], p) : stpcpy(p, argv[i]);
  }
  *p = 0;
  return line;
}

// Takes the start-up record from the variable's value when it was meant for
// this process by its parent: "<parent's pid>,<flags>,<show>,<error mode>,
// <command line>".
bool TakeStartupRecord(const char* value) {
  unsigned long fields[4];
  const char* p = value;
  for (unsigned long& field : fields) {
    char* end = nullptr;
    field = strtoul(p, &end, 10);
    if (end == p || *end != ',') return false;
    p = end + 1;
  }
  if (fields[0] != static_cast<unsigned long>(getppid())) return false;
  size_t length = strlen(p);
  gCommandLine = static_cast<char*>(LayerAlloc(length + 1, false));
  if (gCommandLine == nullptr) return false;
  memcpy(gCommandLine, p, length + 1);
  gStartupFlags = static_cast<DWORD>(fields[1]);
  gShowWindow = static_cast<WORD>(fields[2]);
  SetErrorMode(static_cast<UINT>(fields[3]));
  return true;
}

} // namespace

const char* FindVariable(const char* name, size_t length) {
  for (char** entry = environ; *entry != nullptr; entry++) {
    const char* text = *entry;
    if (text[0] == name[0] && strncmp(text, name, length) == 0 && text[length] == '=')
      return text + length + 1;
  }
  return nullptr;
}

void PlatformStart(int argc, char** argv) {
  // A file-size limit makes a write fail on Windows; here it would end the
  // process with SIGXFSZ unless the signal is ignored, and then the write
  // fails with EFBIG. Children get the default back (CreateProcessA).
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  const char* record = FindVariable(kStartupVariable);
  if (record == nullptr || !TakeStartupRecord(record)) gCommandLine = JoinArguments(argc, argv);
  // A record goes no further than the process it reached, whoever it was meant for.
  if (record != nullptr) unsetenv(kStartupVariable);
}

void GetStartupInfoA(LPSTARTUPINFOA info) {
  memset(info, 0, sizeof *info);
  info->cb = sizeof *info;
  info->dwFlags = gStartupFlags;
  info->wShowWindow = gShowWindow;
}

LPSTR GetCommandLineA(void) {
  static char empty[1] = {0};
  return gCommandLine != nullptr ? gCommandLine : empty;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

void ExitProcess(UINT code) {
  _exit(static_cast<int>(code));
}

// poll() without descriptors is a plain sleep of whole milliseconds.
void Sleep(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    for (;;)
      poll(nullptr, 0, -1);
  }
  poll(nullptr, 0, milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds));
}
