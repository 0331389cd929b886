// A test fixture for the win32 suite: loads a Shell Link through the shell's
// own link object and writes its target path, the path of its item list and
// its working folder, one a line,
// in UTF-8, to a file. link_reader <link> <output>; exit code 0 when the link
// loaded, else 1.
#include "platform/api.h"

namespace {

bool WriteUtf8(HANDLE out, const wchar_t* text) {
  char bytes[4 * MAX_PATH * 3];
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
  if (length <= 0) return false;
  bytes[length - 1] = '\n';
  DWORD written = 0;
  return WriteFile(out, bytes, static_cast<DWORD>(length), &written, nullptr) != FALSE;
}

} // namespace

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 3 || FAILED(CoInitialize(nullptr))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))) ||
      FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
      FAILED(file->Load(args[1], STGM_READ)))
    return 1;
  wchar_t path[4 * MAX_PATH] = {};
  wchar_t folder[4 * MAX_PATH] = {};
  wchar_t item_path[4 * MAX_PATH] = {};
  LPITEMIDLIST items = nullptr;
  if (FAILED(link->GetPath(path, 4 * MAX_PATH, nullptr, SLGP_RAWPATH)) ||
      FAILED(link->GetWorkingDirectory(folder, 4 * MAX_PATH)) || FAILED(link->GetIDList(&items)) ||
      !SHGetPathFromIDListW(items, item_path))
    return 1;
  HANDLE out = CreateFileW(args[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const bool written = WriteUtf8(out, path) && WriteUtf8(out, item_path) && WriteUtf8(out, folder);
  CloseHandle(out);
  return written ? 0 : 1;
}
