// SPDX-License-Identifier: Zlib
// Windows side of the tool: what stands at a shortcut's name, opened so that
// nobody else may change it while it is judged, and putting new bytes in its
// place, or taking it away, through the handle that was judged. Paths are
// whole and in UTF-16 for the system; the report line names the shortcut by
// the UTF-8 text that the request gave.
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

// Room for a link's bytes: a link holds its paths and a few headers, far less
// than this. A larger file is none that the tool wrote, and is read in part.
const DWORD kLinkRoom = 65536;

// What stands at a shortcut's name.
enum class Found {
  kNothing, // no file, or no folder
  kLink,    // a Shell Link, its bytes read
  kRefused  // anything else, or a file that cannot be read: the line is in `error`
};

// A Shell Link at a shortcut's name, opened and read.
struct Existing {
  HANDLE file;      // open for reading and DELETE, or INVALID_HANDLE_VALUE
  DWORD count;      // the number of its bytes in the buffer given
  DWORD attributes; // its attributes (FILE_ATTRIBUTE_*)
};

// Opens what stands at `path` itself (a reparse point, not what it leads to),
// shared for reading only, so that nobody writes, renames or deletes it while
// the handle is open, and reads it into `bytes` (kLinkRoom bytes). `verb`
// begins the line of a refusal ("cannot save ").
Found OpenExisting(const wchar_t* path, const char* verb, const char* text, unsigned char* bytes,
                   Existing* existing, Message* error);

// Puts `bytes`, a Shell Link, at `path` in place of `old` (the link that
// OpenExisting found there, or INVALID_HANDLE_VALUE for a free name): a
// hidden temporary file beside it takes the bytes, the old link is renamed
// away through its handle, the new one is moved in without replacing anything,
// and the old one is deleted through its handle. A file that took the name
// meanwhile stays; the old link is then put back when the name is free again.
// Closes `old`. False with the reason in `error`.
bool Replace(const wchar_t* path, const char* text, const unsigned char* bytes, DWORD count,
             HANDLE old, Message* error);

// Deletes the file that OpenExisting opened, the very file whose bytes were
// read, and closes it.
bool RemoveOpened(HANDLE file);

} // namespace shortcut

#endif
