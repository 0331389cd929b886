// The shortcut as a Shell Link file, made by the shell's own implementation:
// an IShellLinkA holds the target and its working folder, and its IPersistFile
// writes the file (replacing one that is there).
#include <string>

#include "platform/api.h"
#include "tools/shortcut/link.h"

namespace shortcut {
namespace {

// "0x80070003" and, when the system has one, its own words for the code.
std::string Describe(HRESULT result) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
  char text[256];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(result), 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    --length;
  if (length == 0) return code;
  return std::string(text, length) + " (" + code + ")";
}

std::string DescribeLastError() {
  return Describe(HRESULT_FROM_WIN32(GetLastError()));
}

// The full path of a request's value: relative ones taken from the current
// directory, "/" read as "\", "." and ".." resolved.
bool FullPath(const std::string& value, std::string* full, std::string* error) {
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(value.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer)
    return Fail(error, "cannot resolve " + value + ": " +
                           (length == 0 ? DescribeLastError() : std::string("path too long")));
  full->assign(buffer, length);
  return true;
}

// The folder of a full path: everything before its last backslash, keeping
// the backslash of a drive's root (C:\tool.exe is in C:\).
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return std::string();
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// The shell only takes a file ending in ".lnk" for a shortcut: a name without
// that ending (in any case) gets it appended.
std::string LinkFileName(const std::string& path) {
  const std::string ending = ".lnk";
  if (path.size() > ending.size() &&
      lstrcmpiA(path.c_str() + path.size() - ending.size(), ending.c_str()) == 0)
    return path;
  return path + ending;
}

bool Save(IShellLinkA* link, const Request& request, const std::string& target,
          const std::string& file, std::string* error) {
  HRESULT result = link->SetPath(target.c_str());
  if (FAILED(result))
    return Fail(error, "cannot point a shortcut at " + target + ": " + Describe(result));
  result = link->SetWorkingDirectory(Folder(target).c_str());
  if (FAILED(result))
    return Fail(error, "cannot set the working folder of " + target + ": " + Describe(result));

  // IPersistFile takes the file name in UTF-16; the request's bytes are in the
  // ANSI code page, as IShellLinkA takes them.
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, nullptr, 0);
  if (wide_length == 0)
    return Fail(error, "cannot convert " + request.file + ": " + DescribeLastError());
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, &wide[0], wide_length);

  IPersistFile* persist = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (FAILED(result)) return Fail(error, "cannot save shortcuts: " + Describe(result));
  result = persist->Save(wide.c_str(), TRUE);
  persist->Release();
  if (FAILED(result)) return Fail(error, "cannot save " + file + ": " + Describe(result));
  return true;
}

} // namespace

bool WriteLink(const Request& request, std::string* error) {
  std::string target;
  std::string file;
  if (!FullPath(request.target, &target, error) || !FullPath(request.file, &file, error))
    return false;
  file = LinkFileName(file);

  const HRESULT init = CoInitialize(nullptr);
  if (FAILED(init)) return Fail(error, "cannot start the shell's objects: " + Describe(init));
  IShellLinkA* link = nullptr;
  const HRESULT made = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IShellLinkA, reinterpret_cast<void**>(&link));
  bool saved = false;
  if (FAILED(made)) {
    Fail(error, "cannot make a shortcut object: " + Describe(made));
  } else {
    saved = Save(link, request, target, file, error);
    link->Release();
  }
  CoUninitialize();
  return saved;
}

} // namespace shortcut
