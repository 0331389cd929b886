// SPDX-License-Identifier: Zlib
// The tool's entry on Windows. The executable is built like the programs: a
// raw entry point, no C or C++ runtime, and the graphical subsystem, so that
// pinlink, which has no window, starts it without a console window. It reads
// its arguments from its command line as pinlink reads its request and reports
// a failure where a person who ran it by hand can see it.
#include "frame/quotes.h"
#include "frame/tail.h"
#include "platform/api.h"
#include "shortcut/tool.h"
#include "shortcut/win/wide.h"

namespace {

shortcut::Message report;
shortcut::Message output;

// The command line in UTF-8: at most 32767 UTF-16 units, each at most three
// bytes (a pair of surrogates, four). The arguments behind the program's name
// take no more than the line and a zero each, in UTF-8 and again in UTF-16.
const int kMostArguments = 63;
const int kLineUnits = 32768;
char lineText[3 * kLineUnits];
char argumentText[3 * kLineUnits + kMostArguments];
wchar_t wideText[kLineUnits + kMostArguments];
char* arguments[kMostArguments];
wchar_t* wideArguments[kMostArguments];

// The arguments in UTF-8, which the shared request parser reads, read from the
// command line by the one reading of quotation marks that pinlink's pieces
// have too (frame/quotes.h), byte by byte, as UTF-8 has no second byte below
// 0x80. The line converts without loss, so no code page stands
// between it and the link: an unpaired surrogate has no UTF-8 form, and such
// a line is refused rather than changed. Each argument is turned back into
// UTF-16, exactly the units it came from, for the link's paths.
// Returns kDone, or the exit code with the line in `report`.
int Arguments(int* count) {
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, GetCommandLineW(), -1, lineText,
                          sizeof lineText, nullptr, nullptr) == 0) {
    shortcut::Fail(&report, "shortcut: ", "the command line holds an unpaired surrogate");
    return shortcut::kNotUnderstood;
  }
  const Text tail = TextBeforeZero(CutCommandTail(lineText));
  *count = ReadArguments(tail, argumentText, arguments, kMostArguments);
  // No request has that many: one that does is not understood.
  if (*count < 0) {
    shortcut::Fail(&report, "shortcut: ", "too many arguments");
    return shortcut::kNotUnderstood;
  }
  int used = 0;
  for (int i = 0; i < *count; ++i) {
    wideArguments[i] = wideText + used;
    used += MultiByteToWideChar(CP_UTF8, 0, arguments[i], -1, wideArguments[i],
                                static_cast<int>(sizeof wideText / sizeof *wideText) - used);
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
  if (code == shortcut::kDone) code = shortcut::Run(count, arguments, &report, &output);
  if (code != shortcut::kDone) Say(&report);
  Print(output);
  ExitProcess(static_cast<UINT>(code));
}
