// SPDX-License-Identifier: Zlib
// Linux side of the tool: what the save and the removal of an entry share:
// the desktop folder opened one step at a time, the temporary files' names,
// and the judgement of the file that stands at a name, made on the file
// opened and remembered by its identity.
#ifndef SHORTCUT_POSIX_FOLDER_H
#define SHORTCUT_POSIX_FOLDER_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "shortcut/message.h"

namespace shortcut {

// Opens the folder at the absolute path `path` for reading, one step at a
// time, following no link that stands in a folder others may write
// (FolderIsShared). A descriptor, or -1 with the line in `error`; *missing is
// set when a step is not there or is not a folder.
int OpenFolder(const char* path, bool* missing, Message* error);

// Whether others than this user may replace names in the open folder.
bool IsShared(int dir);

// ".shortcut-", 16 random hexadecimal digits and ".tmp": hidden by its dot,
// plainly the tool's, and not to be guessed by anyone who would plant a file
// there first. It never ends in ".desktop", so no desktop shows it.
const size_t kTemporarySize = 31;
bool TemporaryName(char* name);

// Makes the line `what` folder/name ": " `why` `more`; returns false.
bool FailAt(Message* error, const char* what, const char* folder, const char* name, const char* why,
            const char* more = "");

// The start of an open file, up to kHeadSize bytes, in `head`; its length, or
// -1 with errno.
const size_t kHeadSize = 64 * 1024;
extern char head[kHeadSize];
ssize_t ReadHead(int fd);

// The end of every refusal to touch what stands at a name.
const char kLeft[] = "; it is left as it is";

// What stands at a name that is to be replaced or removed.
enum Standing { kFree, kEntry, kRefused };

// The file judged at a name: its identity as the name held it (the link
// itself where a link was followed), its head's length in `head` and its
// status.
struct Judged {
  dev_t device;
  ino_t inode;
  size_t length;
  struct stat about;
};

// Whether the name in the folder holds, itself, the file with that identity.
bool Holds(int dir, const char* name, const Judged& judged);

// Judges the file at the name, read without blocking on a pipe or taking a
// terminal: kFree when nothing stands there; kEntry when it is a desktop
// entry, its head in `head` (or, with `follow`, a link to nothing, length 0);
// else kRefused with the line in error, `refusal` ("will not replace ") and
// `link` saying what the open refused as a link. A link at the name is
// followed only with `follow`.
Standing JudgeAt(int dir, const char* folder, const char* name, bool follow, const char* refusal,
                 const char* link, Judged* judged, Message* error);

} // namespace shortcut

#endif
