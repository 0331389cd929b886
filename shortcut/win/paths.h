// SPDX-License-Identifier: Zlib
// Windows side of the tool: the request's paths made whole in UTF-16, and
// whether two paths name one file, as the file system tells.
#ifndef SHORTCUT_WIN_PATHS_H
#define SHORTCUT_WIN_PATHS_H

#include "platform/api.h"
#include "shortcut/message.h"
#include "shortcut/request.h"

namespace shortcut {

// The target and the shortcut file of a request as whole paths (MAX_PATH
// units each), the file with the ".lnk" ending; false with the line in
// `error` for a path too long or one the system cannot make whole.
bool RequestPaths(const Request& request, wchar_t* target, wchar_t* file, Message* error);

// The whole path of `path` in `full` (MAX_PATH units), as the system makes it:
// relative ones from the current folder, "/" read as "\", "." and ".."
// resolved. False when the system cannot, or the result does not fit.
bool WholePath(const wchar_t* path, wchar_t* full);

// Whether two texts are the same, in the case that the file system ignores
// when `anyCase` (its own upper-case table), else unit for unit.
bool SameText(const wchar_t* a, const wchar_t* b, bool anyCase);

// Whether two whole paths name the same file. Where both can be opened, the
// final paths that the system gives for the two open files must be the same
// name, and their volume and file index the same too (Wine's are not unique
// across its mounts, so they only add to the names). Otherwise the paths
// themselves must be the same name, a trailing backslash of a folder aside.
bool SameFile(const wchar_t* a, const wchar_t* b);

// Whether the file at `path` is the open file, by its volume and index. A
// rename through a handle moves that very file on Windows; Wine renames by the
// name it opened, which a Linux process may have given to another file since.
bool StandsAt(HANDLE file, const wchar_t* path);

// Whether the open file stands at `path` itself: the final path that the
// system gives for it is `path`'s name (in its long form) in `path`'s folder,
// the folder compared as one file, since a path may reach it through a
// junction or a link of its own. Windows opens a link at the name itself;
// Wine follows a Unix link whatever the flags ask, and the final path of what
// it opened then lies elsewhere.
bool OpenedAtItsName(HANDLE file, const wchar_t* path);

// The working folder that the tool gives a shortcut to `target`, a whole
// path, in `folder` (MAX_PATH units): everything before its last backslash,
// keeping the backslash of a drive's root (C:\tool.exe is in C:\).
void FolderOf(const wchar_t* target, wchar_t* folder);

// Copies a zero-terminated UTF-16 text, its zero included, to `to`, which has
// room.
void CopyWide(wchar_t* to, const wchar_t* from);

// The number of units before the zero.
size_t WideLength(const wchar_t* text);

// Where the last part of a whole path begins: after its last backslash.
size_t NameStart(const wchar_t* path);

} // namespace shortcut

#endif
