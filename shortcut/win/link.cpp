// SPDX-License-Identifier: Zlib
// The shortcut as a Shell Link file, made by the shell's own implementation:
// an IShellLinkW holds the target and its working folder, and its
// IPersistStream writes the link into a stream on memory, read back here.
// shortcut/win/save.cpp then puts those bytes in place of the old shortcut in
// one step. The request's values go to the system in UTF-16, as the command
// line gave them, so every limit is counted in UTF-16 units, as the system
// counts it.
#include "shortcut/link.h"
#include "platform/api.h"
#include "shortcut/win/save.h"
#include "shortcut/win/wide.h"

namespace shortcut {
namespace {

// The interfaces' identifiers come from the system headers through __uuidof,
// and the class's is the one that every link names (kLinkStart), so that no
// library of identifiers is linked: the static one of the toolchain would
// bring all of its hundreds.

// The full path of a request's value in `full` (MAX_PATH units): relative ones
// taken from the current directory, "/" read as "\", "." and ".." resolved.
bool FullPath(const char* value, wchar_t* full, Message* error) {
  const DWORD length = GetFullPathNameW(WideValue(value), MAX_PATH, full, nullptr);
  if (length == 0) {
    Fail(error, "cannot resolve ", value, ": ");
    return AppendLastError(error);
  }
  if (length >= MAX_PATH) return Fail(error, "cannot resolve ", value, ": path too long");
  return true;
}

// The shell only takes a file ending in ".lnk" for a shortcut: a name without
// that ending (in any case) gets it appended. `path` has room for MAX_PATH
// units.
bool EndInLnk(wchar_t* path, const char* value, Message* error) {
  static const wchar_t kEnding[] = L".lnk";
  size_t length = 0;
  while (path[length] != 0)
    ++length;
  // Setting bit 5 makes the three letters lower case and changes nothing in
  // the dot.
  size_t same = 0;
  while (length > 4 && same < 4 && (path[length - 4 + same] | 0x20) == kEnding[same])
    ++same;
  if (same == 4) return true;
  // The line names the shortcut as the request gave it, as every line about
  // saving it does.
  if (length + 4 >= MAX_PATH) return Fail(error, "cannot save ", value, ": path too long");
  CopyWide(path + length, kEnding);
  return true;
}

// The link's bytes, as the shell's link object writes them to a file, in a
// stream on memory. The working folder is the target's: everything before
// its last backslash, keeping the backslash of a drive's root (C:\tool.exe
// is in C:\).
HRESULT Serialise(IShellLinkW* link, const wchar_t* target, IStream** stream) {
  wchar_t folder[MAX_PATH];
  CopyWide(folder, target);
  size_t cut = NameStart(folder);
  if (cut > 0 && !(cut == 3 && folder[1] == ':')) --cut;
  folder[cut] = 0;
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
  wchar_t target[MAX_PATH];
  wchar_t file[MAX_PATH];
  if (!FullPath(request.target, target, error) || !FullPath(request.file, file, error) ||
      !EndInLnk(file, request.file, error))
    return false;

  // The objects are not released one by one: the process ends right after,
  // and that ends them all.
  IShellLinkW* link = nullptr;
  HRESULT result = CoInitialize(nullptr);
  if (SUCCEEDED(result))
    result = CoCreateInstance(kLinkStart.type, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                              reinterpret_cast<void**>(&link));
  IStream* stream = nullptr;
  if (SUCCEEDED(result)) result = Serialise(link, target, &stream);
  // Any step that fails, the making of the link object among them, gives the
  // same line: the target and the system's words for what went wrong.
  // The bytes are read back from the stream's start into a buffer of ours:
  // the stream is as long as what was written. A link has its paths and a
  // few headers, nowhere near the buffer's size; a full buffer is refused.
  static unsigned char bytes[65536];
  LARGE_INTEGER zero = {};
  ULONG count = 0;
  if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(result)) result = stream->Read(bytes, sizeof bytes, &count);
  if (SUCCEEDED(result) && count == sizeof bytes) result = STG_E_MEDIUMFULL;
  if (FAILED(result)) return FailWith(error, result, "cannot make a shortcut to ", request.target);
  bool replaced = false;
  // The report names the shortcut as the request gave it.
  if (!PutInPlace(file, request.file, bytes, count, &replaced, error)) return false;
  // A link that stood there changed; a new one was made.
  SHChangeNotify(replaced ? SHCNE_UPDATEITEM : SHCNE_CREATE, SHCNF_PATHW, file, nullptr);
  return true;
}

// Removal is written next; until then the tool says so and changes nothing.
bool RemoveLink(const Request& request, Message* error) {
  return Fail(error, "removal is not available yet: ", request.file);
}

} // namespace shortcut
