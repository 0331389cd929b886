// SPDX-License-Identifier: Zlib
// Linux side of the tool: the renames that the save and the removal make in
// one folder, each one step that the file system either does whole or not.
#ifndef SHORTCUT_POSIX_RENAME_H
#define SHORTCUT_POSIX_RENAME_H

namespace shortcut {

// Swaps the files at the two names (both must exist). Watchers of the folder
// hear `a`'s file move to `b` first, then `b`'s to `a`. 0, or -1 with errno.
int Exchange(int dir, const char* a, const char* b);

// Renames `from` to `to` when nothing stands at `to`. 0, or -1 with errno:
// EEXIST when something does.
int MoveToFree(int dir, const char* from, const char* to);

// Whether errno says that the file system does not take the request's flag
// (NFS, CIFS, some FUSE file systems) or the kernel has no such call.
bool FlagRefused(int code);

} // namespace shortcut

#endif
