// SPDX-License-Identifier: Zlib
// The text of a freedesktop desktop entry for a shortcut, and the names it
// goes by. Pure functions over byte strings, so that every rule of the
// entry's quoting can be tested on its own.
#ifndef TOOLS_SHORTCUT_POSIX_ENTRY_H
#define TOOLS_SHORTCUT_POSIX_ENTRY_H

#include <string>

namespace shortcut {

// A request's path as a POSIX path: every backslash is a path separator (the
// launcher joins its pieces with backslashes on every system).
std::string PosixPath(const std::string& path);

// The entry's file name for a shortcut file name. Desktops only show files
// ending in ".desktop": a ".lnk" ending (in any case) is replaced by it, a name
// that already ends in ".desktop" (in any case) is kept, and any other name
// gets ".desktop" appended ("Tool" and "Tool.lnk" both give "Tool.desktop",
// "notes.txt" gives "notes.txt.desktop"). An ending alone (".lnk") is no
// ending: it is kept and ".desktop" appended.
std::string EntryFileName(const std::string& name);

// The name the desktop shows: the shortcut file name without the ".lnk" or
// ".desktop" ending that EntryFileName replaces or keeps. Other dots stay
// ("v1.2 Tool.lnk" shows "v1.2 Tool").
std::string DisplayName(const std::string& name);

// A value of type string: backslash, newline, tab and carriage return written
// as \\, \n, \t and \r, and blanks at either end as \s, which readers would
// otherwise trim.
std::string StringValue(const std::string& text);

// The Exec= value that runs `program` with no arguments: the path as one
// argument in double quotes, with ", `, $ and \ escaped by a backslash inside
// them and % written as %% (field codes), and then the string escaping of
// StringValue on top, so that a literal backslash in the file stands as four
// and a $ as \\$. Readers look the program up before they turn %% into %, so a
// path that holds % is started through `env "path"`, and one that also holds
// "=" (which env would take for a variable) through `sh -c "exec \"\$0\"" "path"`.
std::string ExecValue(const std::string& program);

// Whether a text can stand in an entry as it is: valid UTF-8 (no overlong
// forms, surrogates or code points past U+10FFFF) without control characters
// (C0, DEL, C1). Readers reject entries with anything else.
bool IsPlainText(const std::string& text);

// file:// and the absolute path, every byte but the unreserved ones
// (A-Z a-z 0-9 - . _ ~) and "/" percent-encoded.
std::string FileUrl(const std::string& absolute_path);

// The whole entry for the absolute path `target`. An application is started
// by Exec= in its own folder (Path=); anything else is opened through a file
// URL (Type=Link).
std::string EntryText(const std::string& display_name, const std::string& target, bool application);

} // namespace shortcut

#endif
