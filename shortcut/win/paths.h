// SPDX-License-Identifier: Zlib
// Windows side of the tool: the request's paths made whole in UTF-16, the
// checks of the names that the system will really use, and the one case fold
// by which the tool compares paths.
#ifndef SHORTCUT_WIN_PATHS_H
#define SHORTCUT_WIN_PATHS_H

#include "platform/api.h"
#include "shortcut/message.h"
#include "shortcut/request.h"

namespace shortcut {

// The target and the shortcut file of a request as whole paths (MAX_PATH
// units each), the file with the ".lnk" ending; false with the line in
// `error` for a path too long, a target that can never be a file name, or a
// shortcut name that the system would turn into no name of its own.
bool RequestPaths(const Request& request, wchar_t* target, wchar_t* file, Message* error);

// The whole path of `path` in `full` (MAX_PATH units), as the system makes it:
// relative ones from the current folder, "/" read as "\", "." and ".."
// resolved. False when the system cannot, or the result does not fit.
bool WholePath(const wchar_t* path, wchar_t* full);

// `path` in upper case, as the file system compares names, in `upper`
// (MAX_PATH units); false when the case mapping fails.
bool FoldCase(const wchar_t* path, wchar_t* upper);

// Whether two whole paths name one file, compared without regard to case.
bool SamePath(const wchar_t* a, const wchar_t* b);

// Copies a zero-terminated UTF-16 text, its zero included, to `to`, which has
// room.
void CopyWide(wchar_t* to, const wchar_t* from);

// The number of units before the zero.
size_t WideLength(const wchar_t* text);

// Eight upper-case hexadecimal digits of `value` at `to`, no zero after them.
void WriteWideHex(wchar_t* to, unsigned long value);

// Where the last part of a whole path begins: after its last backslash.
size_t NameStart(const wchar_t* path);

} // namespace shortcut

#endif
