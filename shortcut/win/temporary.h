// SPDX-License-Identifier: Zlib
// Windows side of the tool: each run's temporary file, under a random name,
// and the mark that says a run for the shortcut has one, by which the next
// run finds what a killed run left, and removes it only when it is certainly
// that file.
#ifndef SHORTCUT_WIN_TEMPORARY_H
#define SHORTCUT_WIN_TEMPORARY_H

#include "platform/api.h"

namespace shortcut {

// The key of a shortcut: "~sc" and eight hexadecimal digits of its whole path
// in upper case, the name of its lock and of its mark.
const size_t kKeyLength = 11;

// A temporary file's name: "~sc", the 32 hexadecimal digits of a random GUID
// and ".tmp".
const size_t kTemporaryNameLength = 3 + 32 + 4;

// Removes what a killed run for the shortcut with this key left, when its mark
// says there is something: the file under the name that the mark records,
// only when it is that very file (the one that run created, by the file
// system's own identity), a plain file with one name, and its owner the
// caller; anything else stays. The mark goes either way.
void CleanUpAfterKilledRun(const wchar_t* key);

// Creates this run's temporary file for `path` beside it, exclusively, under
// a random name, written to `temporary` (MAX_PATH units); marks it for
// deletion when its handle closes, and sets the key's mark to it. Returns the
// handle (open for writing and DELETE, shared with no one), or
// INVALID_HANDLE_VALUE with the last error set; `marked` tells whether the
// deletion mark holds (a file system may refuse it).
HANDLE CreateTemporary(const wchar_t* path, const wchar_t* key, wchar_t* temporary, bool* marked);

// Drops the key's mark: this run's temporary file is gone or in place.
void ForgetTemporary(const wchar_t* key);

// Marks the open file for deletion when its last handle closes, or takes the
// mark back.
bool MarkForDeletion(HANDLE file, bool doomed);

} // namespace shortcut

#endif
