// SPDX-License-Identifier: Zlib
// Windows side of the tool: putting a file's new bytes in place in one step,
// and the system's words for what failed.
#ifndef TOOLS_SHORTCUT_WIN_SAVE_H
#define TOOLS_SHORTCUT_WIN_SAVE_H

#include "platform/api.h"
#include "shortcut/message.h"

namespace shortcut {

// Writes `bytes` to a temporary file in the folder of `path` and moves it over
// `path`, so that the folder holds the old file or the new one, whole, also
// when the tool is killed at any moment. False with the reason in `error`.
bool PutInPlace(const char* path, const void* bytes, DWORD count, Message* error);

// Cuts a full path to its folder, in place: everything before its last
// backslash, keeping the backslash of a drive's root (C:\tool.exe is in C:\).
void CutToFolder(char* path);

// Adds the code and the system's words for it ("0x80070003 The system cannot
// find the path specified."); returns false.
bool AppendResult(Message* error, HRESULT result);
bool AppendLastError(Message* error);

// Fail(error, what, detail, ": ") and the words for `result`.
bool FailWith(Message* error, HRESULT result, const char* what, const char* detail);

} // namespace shortcut

#endif
