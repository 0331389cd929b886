// SPDX-License-Identifier: Zlib
// The shortcut as a Shell Link file, made and read by the shell's own
// implementation: an IShellLinkW holds the target and its working folder, and
// its IPersistStream writes the link into a stream on memory, or reads one
// from the bytes of a file. shortcut/win/save.cpp puts those bytes in place of
// the old shortcut, or takes the old one away.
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
// `bytes` (kLinkRoom), read back from a stream on memory: the target and, as
// working folder, the target's (FolderOf), nothing else.
HRESULT Serialise(const wchar_t* target, unsigned char* bytes, ULONG* count) {
  wchar_t folder[MAX_PATH];
  FolderOf(target, folder);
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

// What a link stores, as the shell's link object reads it from the link's
// bytes without resolving it (no search for a moved target): the target and
// the working folder; and whether every other field holds what the tool
// writes, which is nothing (no arguments, description, icon or hot key, and
// the ordinary window).
struct Stored {
  wchar_t target[MAX_PATH];
  wchar_t folder[MAX_PATH];
  bool plain;
};

bool ReadStored(const unsigned char* bytes, DWORD count, Stored* stored) {
  IShellLinkW* link = nullptr;
  IPersistStream* persist = nullptr;
  IStream* stream = nullptr;
  HRESULT result = MakeLinkObject(&link, &persist);
  if (SUCCEEDED(result)) result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(result)) result = stream->Write(bytes, count, nullptr);
  LARGE_INTEGER zero = {};
  if (SUCCEEDED(result)) result = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(result)) result = persist->Load(stream);
  // S_FALSE: no path stored, which no link of the tool's is.
  if (result == S_OK) result = link->GetPath(stored->target, MAX_PATH, nullptr, SLGP_RAWPATH);
  if (result == S_OK) result = link->GetWorkingDirectory(stored->folder, MAX_PATH);
  const bool read = result == S_OK;
  // Room for one unit and the zero: a text that is not empty shows in it,
  // whole or cut.
  wchar_t arguments[2] = {};
  wchar_t description[2] = {};
  wchar_t icon[2] = {};
  int iconIndex = 0;
  WORD hotKey = 0;
  if (result == S_OK) result = link->GetArguments(arguments, 2);
  if (result == S_OK) result = link->GetDescription(description, 2);
  if (result == S_OK) result = link->GetIconLocation(icon, 2, &iconIndex);
  if (result == S_OK) result = link->GetHotkey(&hotKey);
  // The window's show command is read from the header (at 0x3C, after the
  // icon's index), where Wine's link object does not read it.
  const unsigned char* show = bytes + 0x3C;
  const bool ordinaryWindow =
      count >= 0x40 && show[0] == SW_SHOWNORMAL && show[1] == 0 && show[2] == 0 && show[3] == 0;
  stored->plain = result == S_OK && stored->target[0] != 0 && arguments[0] == 0 &&
                  description[0] == 0 && icon[0] == 0 && iconIndex == 0 && hotKey == 0 &&
                  ordinaryWindow;
  return read;
}

// Whether the link at the name already holds what this run would store: the
// same target text and working folder, unit for unit, nothing else, and not
// hidden (as a run killed right after its move leaves it). The bytes that the
// system fills in (the times of the target's folders, for one) do not count.
bool HoldsAlready(const unsigned char* bytes, const Existing& existing, const wchar_t* target) {
  static Stored stored;
  wchar_t folder[MAX_PATH];
  FolderOf(target, folder);
  return ReadStored(bytes, existing.count, &stored) && stored.plain &&
         (existing.attributes & FILE_ATTRIBUTE_HIDDEN) == 0 &&
         SameText(stored.target, target, false) && SameText(stored.folder, folder, false);
}

// Why the link with these bytes is not the tool's shortcut to `target`, or
// null when it is: its target, made whole, is the same file by any spelling,
// its working folder the one the tool gives that target, nothing else set.
const char* WhyNotOurs(const unsigned char* bytes, DWORD count, const wchar_t* target) {
  static Stored stored;
  wchar_t whole[MAX_PATH];
  wchar_t folder[MAX_PATH];
  if (!ReadStored(bytes, count, &stored) || !WholePath(stored.target, whole) ||
      !SameFile(whole, target))
    return "it is a shortcut to another target";
  FolderOf(whole, folder);
  if (!stored.plain || !SameText(stored.folder, folder, true))
    return "it is a shortcut with settings of its own (arguments, an icon, a hot key)";
  return nullptr;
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
  // The report names the shortcut as the request gave it.
  static unsigned char old[kLinkRoom];
  Existing existing;
  const Found found = OpenExisting(file, "cannot save ", request.file, old, &existing, error);
  if (found == Found::kRefused) return false;
  // A link that already holds this shortcut is left as it is, and nobody is
  // told that it changed.
  if (found == Found::kLink && HoldsAlready(old, existing, target)) {
    CloseHandle(existing.file);
    return true;
  }
  if (!Replace(file, request.file, bytes, count, existing.file, error)) return false;
  SHChangeNotify(found == Found::kLink ? SHCNE_UPDATEITEM : SHCNE_CREATE, SHCNF_PATHW, file,
                 nullptr);
  return true;
}

bool RemoveLink(const Request& request, Message* error) {
  wchar_t target[MAX_PATH];
  wchar_t file[MAX_PATH];
  if (!RequestPaths(request, target, file, error)) return false;
  static unsigned char bytes[kLinkRoom];
  Existing existing;
  const Found found = OpenExisting(file, "cannot remove ", request.file, bytes, &existing, error);
  if (found != Found::kLink) return found == Found::kNothing;
  // The file that was judged is the one removed: nobody else may rename or
  // delete it while this run holds it open.
  const char* why = WhyNotOurs(bytes, existing.count, target);
  if (why != nullptr) {
    CloseHandle(existing.file);
    return Fail(error, "cannot remove ", request.file, ": ", why);
  }
  if (!RemoveOpened(existing.file)) return FailWithLastError(error, "cannot remove ", request.file);
  SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, file, nullptr);
  return true;
}

} // namespace shortcut
