// SPDX-License-Identifier: Zlib
// Reading back the target of a desktop entry that the tool writes, so that a
// removal takes away only a shortcut to the target it names.
#ifndef SHORTCUT_POSIX_STORED_H
#define SHORTCUT_POSIX_STORED_H

#include <stddef.h>

#include "shortcut/posix/path.h"

namespace shortcut {

// The path that an entry's bytes point to, in `out`, when they are an entry
// of the form that the tool writes: in the group [Desktop Entry], Type=Link
// with URL= the file URL that PutFileUrl gives for the path, or
// Type=Application with Exec= exactly what PutExecValue gives for it. Other
// keys and comments may stand beside them. False for anything else (another
// type, a URL or a command line that the tool would not write, a path that
// does not fit).
bool StoredTarget(const char* bytes, size_t length, TextBuffer* out);

// Whether the bytes are, whole, an entry that the tool writes under a name
// shown as the first `nameLength` bytes of `name`: exactly EntryText of that
// name and the stored target (as either kind of entry), which then stands in
// `out`. No key, comment or value of another writer may stand beside it.
bool IsOurEntry(const char* bytes, size_t length, const char* name, size_t nameLength,
                TextBuffer* out);

} // namespace shortcut

#endif
