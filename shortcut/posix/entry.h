// SPDX-License-Identifier: Zlib
// The text of a freedesktop desktop entry for a shortcut, and the names it
// goes by. Pure functions over byte strings in fixed buffers, so that every
// rule of the entry's quoting can be tested on its own and the tool needs no
// C++ runtime.
#ifndef SHORTCUT_POSIX_ENTRY_H
#define SHORTCUT_POSIX_ENTRY_H

#include <stddef.h>

#include "shortcut/posix/path.h"

namespace shortcut {

// The entry's file name for a shortcut file name. Desktops only show files
// ending in ".desktop", and its validator takes that ending in lower case only:
// a ".lnk" ending (in any case) is replaced by it, a name that ends in exactly
// ".desktop" is kept, and any other name gets ".desktop" appended ("Tool" and
// "Tool.lnk" both give "Tool.desktop", "Tool.DESKTOP" gives
// "Tool.DESKTOP.desktop"). False when the result does not fit.
bool EntryFileName(const char* name, TextBuffer* out);

// The length of the name the desktop shows: the shortcut file name without
// the ".lnk" or ".desktop" ending that EntryFileName replaces or keeps. Other
// dots stay ("v1.2 Tool.lnk" shows "v1.2 Tool").
size_t DisplayLength(const char* name);

// Whether the name is nothing but one of the endings that EntryFileName
// replaces or keeps, in any case: ".lnk" or ".desktop". Such a name would give
// a hidden entry with no name to show.
bool IsEndingAlone(const char* name);

// A value of type string: backslash, newline, tab and carriage return written
// as \\, \n, \t and \r, and blanks at either end as \s, which readers would
// otherwise trim.
void PutStringValue(TextBuffer* out, const char* text, size_t length);

// The Exec= value that runs `program` with no arguments: the path as one
// argument in double quotes, with ", `, $ and \ escaped by a backslash inside
// them and % written as %% (field codes), and then the string escaping of
// PutStringValue on top, so that a literal backslash in the file stands as
// four and a $ as \\$. Readers look the program up before they turn %% into %,
// so a path that holds % is started through `env "path"`, and one that also
// holds "=" (which env would take for a variable) through
// `sh -c "exec \"\$0\"" "path"`.
void PutExecValue(TextBuffer* out, const char* program);

// Whether a text can stand in an entry as it is: valid UTF-8 (no overlong
// forms, surrogates or code points past U+10FFFF) without control characters
// (C0, DEL, C1). Readers reject entries with anything else.
bool IsPlainText(const char* text, size_t length);

// file:// and the absolute path, every byte but the unreserved ones
// (A-Z a-z 0-9 - . _ ~) and "/" percent-encoded.
void PutFileUrl(TextBuffer* out, const char* absolutePath);

// The whole entry for the absolute path `target`, shown as the first
// `nameLength` bytes of `name`. An application is started by Exec= in its own
// folder (Path=) and shown with the freedesktop icon of a program, which
// every icon theme has; anything else is opened through a file URL (Type=Link).
// False when the entry does not fit in `out`.
bool EntryText(TextBuffer* out, const char* name, size_t nameLength, const char* target,
               bool application);

// Whether a file's first bytes are those of a desktop entry: its first line
// that is neither blank nor a comment (leading blanks and tabs skipped, as
// readers do) is "[Desktop Entry]", trailing blanks aside.
bool IsDesktopEntry(const char* bytes, size_t length);

} // namespace shortcut

#endif
