// The shortcut as a Shell Link file, made by the shell's own implementation:
// an IShellLinkA holds the target and its working folder, and its
// IPersistStream writes the link into memory. tools/shortcut/win/save.cpp then
// puts those bytes in place of the old shortcut in one step.
#include "tools/shortcut/link.h"
#include "platform/api.h"
#include "tools/shortcut/win/save.h"

namespace shortcut {
namespace {

// The class of the shell's link object. The interfaces' identifiers come from
// the system headers through __uuidof, so that no library of identifiers is
// linked: the static one of the toolchain would bring all of its hundreds.
const CLSID kShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The full path of a request's value in `full` (MAX_PATH bytes): relative ones
// taken from the current directory, "/" read as "\", "." and ".." resolved.
bool FullPath(const char* value, char* full, Message* error) {
  const DWORD length = GetFullPathNameA(value, MAX_PATH, full, nullptr);
  if (length == 0) {
    Fail(error, "cannot resolve ", value, ": ");
    return AppendLastError(error);
  }
  if (length >= MAX_PATH) return Fail(error, "cannot resolve ", value, ": path too long");
  return true;
}

// The shell only takes a file ending in ".lnk" for a shortcut: a name without
// that ending (in any case) gets it appended. `path` has room for MAX_PATH
// bytes.
bool EndInLnk(char* path, Message* error) {
  static const char kEnding[] = ".lnk";
  const size_t length = Length(path);
  const size_t ending = sizeof kEnding - 1;
  if (length > ending && lstrcmpiA(path + length - ending, kEnding) == 0) return true;
  if (length + ending >= MAX_PATH) return Fail(error, "cannot save ", path, ".lnk: path too long");
  lstrcpyA(path + length, kEnding);
  return true;
}

// The link's bytes, as the shell's link object writes them to a file.
bool Serialise(IShellLinkA* link, const char* target, IStream** stream, Message* error) {
  HRESULT result = link->SetPath(target);
  if (FAILED(result)) return FailWith(error, result, "cannot point a shortcut at ", target);
  char folder[MAX_PATH];
  lstrcpyA(folder, target);
  CutToFolder(folder);
  result = link->SetWorkingDirectory(folder);
  if (FAILED(result)) return FailWith(error, result, "cannot set the working folder of ", target);
  IPersistStream* persist = nullptr;
  result = link->QueryInterface(__uuidof(IPersistStream), reinterpret_cast<void**>(&persist));
  if (FAILED(result)) return FailWith(error, result, "cannot save shortcuts", "");
  result = CreateStreamOnHGlobal(nullptr, TRUE, stream);
  if (SUCCEEDED(result)) {
    result = persist->Save(*stream, TRUE);
    if (FAILED(result)) (*stream)->Release();
  }
  persist->Release();
  if (FAILED(result)) return FailWith(error, result, "cannot save shortcuts", "");
  return true;
}

bool Store(IShellLinkA* link, const char* target, const char* file, Message* error) {
  IStream* stream = nullptr;
  if (!Serialise(link, target, &stream, error)) return false;
  // The stream's position is the end of what was written; its memory block
  // may be larger.
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER end = {};
  HGLOBAL memory = nullptr;
  HRESULT result = stream->Seek(zero, STREAM_SEEK_CUR, &end);
  if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream, &memory);
  bool saved = false;
  if (FAILED(result)) {
    FailWith(error, result, "cannot save shortcuts", "");
  } else {
    const void* bytes = GlobalLock(memory);
    saved = PutInPlace(file, bytes, static_cast<DWORD>(end.QuadPart), error);
    GlobalUnlock(memory);
  }
  stream->Release();
  return saved;
}

} // namespace

bool WriteLink(const Request& request, Message* error) {
  char target[MAX_PATH];
  char file[MAX_PATH];
  if (!FullPath(request.target, target, error) || !FullPath(request.file, file, error) ||
      !EndInLnk(file, error))
    return false;

  const HRESULT init = CoInitialize(nullptr);
  if (FAILED(init)) return FailWith(error, init, "cannot start the shell's objects", "");
  IShellLinkA* link = nullptr;
  const HRESULT made = CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                        __uuidof(IShellLinkA), reinterpret_cast<void**>(&link));
  bool saved = false;
  if (FAILED(made)) {
    FailWith(error, made, "cannot make a shortcut object", "");
  } else {
    saved = Store(link, target, file, error);
    link->Release();
  }
  CoUninitialize();
  if (saved) SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, file, nullptr);
  return saved;
}

} // namespace shortcut
