// SPDX-License-Identifier: Zlib
// The shortcut as a Shell Link file, made by the shell's own implementation:
// an IShellLinkA holds the target and its working folder, and its
// IPersistStream writes the link into memory. shortcut/win/save.cpp then
// puts those bytes in place of the old shortcut in one step.
#include "shortcut/link.h"
#include "platform/api.h"
#include "shortcut/win/save.h"

namespace shortcut {
namespace {

// The class of the shell's link object. The interfaces' identifiers come from
// the system headers through __uuidof, so that no library of identifiers is
// linked: the static one of the toolchain would bring all of its hundreds.
const CLSID kShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

const char kTooLong[] = ": path too long";

// The full path of a request's value in `full` (MAX_PATH bytes): relative ones
// taken from the current directory, "/" read as "\", "." and ".." resolved.
bool FullPath(const char* value, char* full, Message* error) {
  const DWORD length = GetFullPathNameA(value, MAX_PATH, full, nullptr);
  if (length == 0) {
    Fail(error, "cannot resolve ", value, ": ");
    return AppendLastError(error);
  }
  if (length >= MAX_PATH) return Fail(error, "cannot resolve ", value, kTooLong);
  return true;
}

// The shell only takes a file ending in ".lnk" for a shortcut: a name without
// that ending (in any case) gets it appended. `path` has room for MAX_PATH
// bytes.
bool EndInLnk(char* path, Message* error) {
  static const char kEnding[] = ".lnk";
  const size_t length = Length(path);
  // Setting bit 5 makes the three letters lower case and changes nothing in
  // the dot.
  const char* end = path + length - 4;
  if (length > 4 && end[0] == '.' && (end[1] | 0x20) == 'l' && (end[2] | 0x20) == 'n' &&
      (end[3] | 0x20) == 'k')
    return true;
  if (length + 4 >= MAX_PATH) return Fail(error, "cannot save ", path, kEnding, kTooLong);
  CopyText(path + length, kEnding);
  return true;
}

// The link's bytes, as the shell's link object writes them to a file, in a
// stream on memory.
HRESULT Serialise(IShellLinkA* link, const char* target, IStream** stream) {
  char folder[MAX_PATH];
  CopyText(folder, target);
  CutToFolder(folder);
  IPersistStream* persist = nullptr;
  HRESULT result = link->SetPath(target);
  if (SUCCEEDED(result)) result = link->SetWorkingDirectory(folder);
  if (SUCCEEDED(result))
    result = link->QueryInterface(__uuidof(IPersistStream), reinterpret_cast<void**>(&persist));
  if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, stream);
  if (SUCCEEDED(result)) result = persist->Save(*stream, TRUE);
  return result;
}

} // namespace

bool WriteLink(const Request& request, Message* error) {
  char target[MAX_PATH];
  char file[MAX_PATH];
  if (!FullPath(request.target, target, error) || !FullPath(request.file, file, error) ||
      !EndInLnk(file, error))
    return false;

  // The objects are not released one by one: the process ends right after,
  // and that ends them all.
  IShellLinkA* link = nullptr;
  HRESULT result = CoInitialize(nullptr);
  if (SUCCEEDED(result))
    result = CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkA),
                              reinterpret_cast<void**>(&link));
  if (FAILED(result)) return FailWith(error, result, "cannot make a shortcut object", "");
  IStream* stream = nullptr;
  result = Serialise(link, target, &stream);
  // The stream's position is the end of what was written; its memory block
  // may be larger.
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER end = {};
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_CUR, &end);
  if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream, &memory);
  if (FAILED(result)) return FailWith(error, result, "cannot make a shortcut to ", target);
  if (!PutInPlace(file, GlobalLock(memory), static_cast<DWORD>(end.QuadPart), error)) return false;
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHA, file, nullptr);
  return true;
}

} // namespace shortcut
