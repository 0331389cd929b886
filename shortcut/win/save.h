// SPDX-License-Identifier: Zlib
// Windows side of the tool: putting a shortcut's new bytes in place in one
// step, one run for a shortcut at a time, and the system's words for what
// failed. Paths are in UTF-16 for the system; the report line names the
// shortcut by the UTF-8 text that the request gave.
#ifndef SHORTCUT_WIN_SAVE_H
#define SHORTCUT_WIN_SAVE_H

#include "platform/api.h"
#include "shortcut/message.h"

namespace shortcut {

// The first 20 bytes of every Shell Link: the size of its header, 0x4C, and
// the class of the shell's link object, which writes them,
// 00021401-0000-0000-C000-000000000046.
struct LinkStart {
  DWORD size;
  CLSID type;
};
extern const LinkStart kLinkStart;

// Writes `bytes`, a Shell Link, to a temporary file in the folder of `path`
// and moves it over `path`, so that the folder holds the old file or the new
// one, whole, also when the tool is killed at any moment. Runs for one
// shortcut take turns. A file at `path` that is not a Shell Link is left as it
// is and the save refused. `replaced` tells whether a link stood there. False
// with the reason in `error`, which names the shortcut as `text`.
bool PutInPlace(const wchar_t* path, const char* text, const void* bytes, DWORD count,
                bool* replaced, Message* error);

// Copies a zero-terminated UTF-16 text, its zero included, to `to`, which has
// room.
void CopyWide(wchar_t* to, const wchar_t* from);

// Where the last part of a full path begins: after its last backslash.
size_t NameStart(const wchar_t* path);

// Adds the code and the system's words for it ("0x80070003 The system cannot
// find the path specified."); returns false.
bool AppendResult(Message* error, HRESULT result);
bool AppendLastError(Message* error);

// Fail(error, what, detail, ": ") and the words for `result`.
bool FailWith(Message* error, HRESULT result, const char* what, const char* detail);

} // namespace shortcut

#endif
