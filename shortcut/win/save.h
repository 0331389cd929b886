// SPDX-License-Identifier: Zlib
// Windows side of the tool: one run for a shortcut at a time, what stands at
// its name, and putting new bytes in place of the old ones, or taking a link
// away, in one step. Paths are whole and in UTF-16 for the system; the report
// line names the shortcut by the UTF-8 text that the request gave.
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

// The lock of the runs for the shortcut at `path`, taken: a named mutex that
// a run waits up to a minute for; what a killed run for the shortcut left is
// then removed. Null, with the line in `error`, when it cannot be taken.
HANDLE TakeLock(const wchar_t* path, const char* text, Message* error);

// What stands at a shortcut's name.
enum class Found {
  kNothing, // no file, or no folder
  kLink,    // a Shell Link, its bytes read
  kRefused  // anything else, or a file that cannot be read: the line is in `error`
};

// A file at a shortcut's name, opened and read whole.
struct Existing {
  HANDLE file; // open with the access asked for, or INVALID_HANDLE_VALUE
  DWORD count; // the number of its bytes in the buffer given
};

// Opens what stands at `path` with `access` (GENERIC_READ, and DELETE for a
// removal) and reads it into `bytes` (kLinkRoom bytes). `verb` begins the
// line of a refusal ("cannot save ").
Found ReadExisting(const wchar_t* path, DWORD access, const char* verb, const char* text,
                   unsigned char* bytes, Existing* existing, Message* error);

// What a save did to the file at the shortcut's name.
enum class Change { kCreated, kReplaced, kUnchanged };

// Writes `bytes`, a Shell Link, to a temporary file in the folder of `path`
// and moves it over `path`, so that the folder holds the old file or the new
// one, whole, also when the tool is killed at any moment. A link that already
// holds these bytes is left as it is. A file at `path` that is not a Shell
// Link is left as it is and the save refused. False with the reason in
// `error`.
bool PutInPlace(const wchar_t* path, const char* text, const unsigned char* bytes, DWORD count,
                Change* change, Message* error);

// Removes the file that ReadExisting opened for DELETE, the very file whose
// bytes were read, and closes it.
bool RemoveOpened(HANDLE file);

// Whether the system's code says that another process has the file in use
// (access denied, a sharing or a lock violation), which passes in time.
bool InUse(DWORD code);

// Runs `step` until it succeeds, or until it fails for another reason than a
// file in use, or until the file has been in use for a second, trying every
// 100 ms. The last error is the last try's.
template <typename Step> bool Retried(Step step) {
  const int kWaits = 10;
  const DWORD kWait = 100;
  for (int waited = 0;; ++waited) {
    if (step()) return true;
    const DWORD code = GetLastError();
    if (!InUse(code) || waited == kWaits) {
      SetLastError(code);
      return false;
    }
    Sleep(kWait);
  }
}

} // namespace shortcut

#endif
