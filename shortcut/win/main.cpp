// SPDX-License-Identifier: Zlib
// The tool's entry on Windows. The executable is built like the programs: a
// raw entry point, no C or C++ runtime, and the graphical subsystem, so that
// pinlink, which has no window, starts it without a console window. It takes
// its arguments from the system's own command-line splitter and reports a
// failure where a person who ran it by hand can see it.
#include "platform/api.h"
#include "shortcut/tool.h"
#include "shortcut/win/wide.h"

namespace {

shortcut::Message report;
shortcut::Message output;

// Room for the arguments in UTF-8: a command line has at most 32767 UTF-16
// units, and each becomes at most three bytes (a pair of surrogates, four).
const int kMostArguments = 64;
char* arguments[kMostArguments];
char argumentText[3 * 32768];
// The same arguments as the system split them, in UTF-16.
LPWSTR* wideArguments;

// The arguments in UTF-8, which the shared request parser reads: the system
// splits the command line by the Windows rules, in UTF-16, and each argument
// is converted without loss, so that no code page stands between the command
// line and the link. An unpaired surrogate has no UTF-8 form: such an argument
// is refused rather than changed. The system's block of split arguments stays
// to the end of the process: the link takes the request's paths from it.
// Returns kDone, or the exit code with the line in `report`.
int Arguments(int* count) {
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), count);
  wideArguments = wide;
  if (wide == nullptr) {
    shortcut::Fail(&report, "shortcut: ", "cannot read the command line");
    return shortcut::kNotDone;
  }
  // No request has that many: one that does is not understood.
  if (*count > kMostArguments) {
    shortcut::Fail(&report, "shortcut: ", "too many arguments");
    return shortcut::kNotUnderstood;
  }
  int used = 0;
  for (int i = 0; i < *count; ++i) {
    arguments[i] = argumentText + used;
    const int n =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, arguments[i],
                            static_cast<int>(sizeof argumentText) - used, nullptr, nullptr);
    if (n == 0) {
      shortcut::Fail(&report, "shortcut: ", "an argument holds an unpaired surrogate");
      return shortcut::kNotUnderstood;
    }
    used += n;
  }
  return shortcut::kDone;
}

// A null or invalid handle fails the write like any other.
bool WriteAll(HANDLE out, const char* text, DWORD length) {
  DWORD written = 0;
  return WriteFile(out, text, length, &written, nullptr) && written == length;
}

// The line goes to the standard error handle the tool was given (a
// redirection, or a pipe of the program that started it). A graphical program
// started from a console gets none; then the line goes to the console of the
// process that started it, if it has one, and otherwise nowhere.
void Say(shortcut::Message* text) {
  shortcut::Append(text, "\r\n");
  const DWORD length = static_cast<DWORD>(text->length);
  if (WriteAll(GetStdHandle(STD_ERROR_HANDLE), text->text, length)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  WriteAll(console, text->text, length);
}

// The help or version text goes to the standard output handle, when the
// caller gave one, each line ended by CR LF.
void Print(const shortcut::Message& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  size_t start = 0;
  for (size_t i = 0; i < text.length; ++i) {
    if (text.text[i] != '\n') continue;
    WriteAll(out, text.text + start, static_cast<DWORD>(i - start));
    WriteAll(out, "\r\n", 2);
    start = i + 1;
  }
}

} // namespace

// A value stands in its argument right after the switch ("/T:"), three ASCII
// characters: three bytes in UTF-8 and three units in UTF-16.
const wchar_t* shortcut::WideValue(const char* value) {
  const int kSwitch = 3;
  int i = 0;
  while (arguments[i] + kSwitch != value)
    ++i;
  return wideArguments[i] + kSwitch;
}

extern "C" void ProcessEntry(void) {
  int count = 0;
  int code = Arguments(&count);
  if (code == shortcut::kDone) code = shortcut::Run(count - 1, arguments + 1, &report, &output);
  if (code != shortcut::kDone) Say(&report);
  Print(output);
  ExitProcess(static_cast<UINT>(code));
}
