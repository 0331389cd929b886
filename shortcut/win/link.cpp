// SPDX-License-Identifier: Zlib
// The shortcut as a Shell Link file, made and read by the shell's own
// implementation: an IShellLinkW holds the target and its working folder, and
// its IPersistStream writes the link into a stream on memory, or reads one
// from the bytes of a file. shortcut/win/save.cpp puts those bytes in place of
// the old shortcut in one step, or takes the old one away.
#include "shortcut/link.h"
#include "platform/api.h"
#include "shortcut/win/paths.h"
#include "shortcut/win/save.h"
#include "shortcut/win/words.h"

namespace shortcut {

const Paths kSidePaths = Paths::kWindows;

namespace {

// The objects are not released one by one: the process ends right after,
// and that ends them all. The interfaces' identifiers come from the system
// headers through __uuidof, and the class's is the one that every link names
// (kLinkStart), so that no library of identifiers is linked: the static one of
// the toolchain would bring all of its hundreds.
HRESULT MakeLinkObject(IShellLinkW** link, IPersistStream** persist) {
  HRESULT result = CoInitialize(nullptr);
  if (SUCCEEDED(result))
    result = CoCreateInstance(kLinkStart.type, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                              reinterpret_cast<void**>(link));
  if (SUCCEEDED(result))
    result = (*link)->QueryInterface(__uuidof(IPersistStream), reinterpret_cast<void**>(persist));
  return result;
}

// The link's bytes, as the shell's link object writes them to a file, in
// `bytes` (kLinkRoom), read back from a stream on memory. The working folder
// is the target's: everything before its last backslash, keeping the
// backslash of a drive's root (C:\tool.exe is in C:\).
HRESULT Serialise(const wchar_t* target, unsigned char* bytes, ULONG* count) {
  wchar_t folder[MAX_PATH];
  CopyWide(folder, target);
  size_t cut = NameStart(folder);
  const bool driveRoot = cut == 3 && folder[1] == ':';
  if (cut > 0 && !driveRoot) --cut;
  folder[cut] = 0;
  IShellLinkW* link = nullptr;
  IPersistStream* persist = nullptr;
  IStream* stream = nullptr;
  HRESULT result = MakeLinkObject(&link, &persist);
  if (SUCCEEDED(result)) result = link->SetPath(target);
  if (SUCCEEDED(result)) result = link->SetWorkingDirectory(folder);
  if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(result)) result = persist->Save(stream, TRUE);
  // The stream is as long as what was written; a full buffer is refused.
  LARGE_INTEGER zero = {};
  if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(result)) result = stream->Read(bytes, kLinkRoom, count);
  if (SUCCEEDED(result) && *count == kLinkRoom) result = STG_E_MEDIUMFULL;
  return result;
}

// The target that a link's bytes store, as the shell's link object reads it
// without resolving it (no search for a moved target), in `stored`
// (MAX_PATH units); empty for a link that stores no path.
HRESULT StoredTarget(const unsigned char* bytes, DWORD count, wchar_t* stored) {
  IShellLinkW* link = nullptr;
  IPersistStream* persist = nullptr;
  IStream* stream = nullptr;
  stored[0] = 0;
  HRESULT result = MakeLinkObject(&link, &persist);
  if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(result)) result = stream->Write(bytes, count, nullptr);
  LARGE_INTEGER zero = {};
  if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(result)) result = persist->Load(stream);
  if (SUCCEEDED(result)) result = link->GetPath(stored, MAX_PATH, nullptr, SLGP_RAWPATH);
  // S_FALSE: no path stored.
  if (result == S_FALSE) stored[0] = 0;
  return result;
}

// Whether a link with these bytes points at `target`: its stored path, made
// whole as the request's target was, names the same file.
bool PointsAt(const unsigned char* bytes, DWORD count, const wchar_t* target) {
  wchar_t stored[MAX_PATH];
  wchar_t whole[MAX_PATH];
  return SUCCEEDED(StoredTarget(bytes, count, stored)) && stored[0] != 0 &&
         WholePath(stored, whole) && SamePath(whole, target);
}

} // namespace

bool WriteLink(const Request& request, Message* error) {
  wchar_t target[MAX_PATH];
  wchar_t file[MAX_PATH];
  if (!RequestPaths(request, target, file, error)) return false;
  static unsigned char bytes[kLinkRoom];
  ULONG count = 0;
  const HRESULT result = Serialise(target, bytes, &count);
  // Any step that fails, the making of the link object among them, gives the
  // same line: the target and the system's words for what went wrong.
  if (FAILED(result)) return FailWith(error, result, "cannot make a shortcut to ", request.target);
  Change change = Change::kUnchanged;
  // The report names the shortcut as the request gave it.
  if (!PutInPlace(file, request.file, bytes, count, &change, error)) return false;
  // A link that stood there changed; a new one was made; one that already
  // held these bytes did not change, and nobody is told that it did.
  if (change != Change::kUnchanged)
    SHChangeNotify(change == Change::kReplaced ? SHCNE_UPDATEITEM : SHCNE_CREATE, SHCNF_PATHW, file,
                   nullptr);
  return true;
}

bool RemoveLink(const Request& request, Message* error) {
  wchar_t target[MAX_PATH];
  wchar_t file[MAX_PATH];
  if (!RequestPaths(request, target, file, error)) return false;
  HANDLE lock = TakeLock(file, request.file, error);
  if (lock == nullptr) return false;
  static unsigned char bytes[kLinkRoom];
  Existing existing;
  const Found found = ReadExisting(file, GENERIC_READ | DELETE, "cannot remove ", request.file,
                                   bytes, &existing, error);
  bool done = found == Found::kNothing;
  if (found == Found::kLink) {
    // The file that was read is the one removed: the decision and the
    // removal are on the same open file.
    if (!PointsAt(bytes, existing.count, target)) {
      CloseHandle(existing.file);
      Fail(error, "cannot remove ", request.file, ": it is a shortcut to another target");
    } else if (!RemoveOpened(existing.file)) {
      FailWithLastError(error, "cannot remove ", request.file);
    } else {
      done = true;
      SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, file, nullptr);
    }
  }
  ReleaseMutex(lock);
  return done;
}

} // namespace shortcut
