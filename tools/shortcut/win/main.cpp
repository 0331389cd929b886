// The tool's entry on Windows. The executable is built like the programs: a
// raw entry point, no C or C++ runtime, and the graphical subsystem, so that
// pinlink, which has no window, starts it without a console window. It takes
// its arguments from the system's own command-line splitter and reports a
// failure where a person who ran it by hand can see it.
#include "platform/api.h"
#include "tools/shortcut/tool.h"

namespace {

shortcut::Message report;

// The arguments in the ANSI code page (UTF-8 by the manifest): the system
// splits the command line by the Windows rules, in UTF-16, and each argument
// is converted back. Null when memory runs out.
char** Arguments(int* count) {
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), count);
  if (wide == nullptr) return nullptr;
  HANDLE heap = GetProcessHeap();
  char** args = static_cast<char**>(HeapAlloc(heap, 0, sizeof(char*) * (*count + 1)));
  for (int i = 0; args != nullptr && i < *count; ++i) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    args[i] = bytes > 0 ? static_cast<char*>(HeapAlloc(heap, 0, bytes)) : nullptr;
    if (args[i] == nullptr) return nullptr;
    WideCharToMultiByte(CP_ACP, 0, wide[i], -1, args[i], bytes, nullptr, nullptr);
  }
  LocalFree(wide);
  return args;
}

bool WriteAll(HANDLE out, const char* text, DWORD length) {
  DWORD written = 0;
  return out != nullptr && out != INVALID_HANDLE_VALUE &&
         WriteFile(out, text, length, &written, nullptr) && written == length;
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
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  WriteAll(console, text->text, length);
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
}

} // namespace

extern "C" void ProcessEntry(void) {
  int count = 0;
  char** args = Arguments(&count);
  int code;
  if (args == nullptr) {
    shortcut::Fail(&report, "shortcut: out of memory");
    code = shortcut::kNotDone;
  } else {
    code = shortcut::Run(count - 1, args + 1, &report);
  }
  if (code != shortcut::kDone) Say(&report);
  ExitProcess(static_cast<UINT>(code));
}
