// SPDX-License-Identifier: Zlib
// POSIX side: how CreateFileA reaches the file behind a name and checks that
// no one else has it open.
#ifndef PLATFORM_POSIX_OPEN_H
#define PLATFORM_POSIX_OPEN_H

#include "platform/posix/api.h"

#include <sys/stat.h>
#include <sys/types.h>

// Opens path under the disposition. On success *existed says whether the
// file was there before, and *st holds fstat of the opened file when it was;
// on failure the saved errno is returned. The name is opened relative to its
// folder, opened first and judged on what was opened (see open.cpp):
// - in a folder that others may write (a group or other write bit, or another
//   owner than the caller and root), no symbolic link at the name is followed
//   and a file with more than one hard link is refused unless noData
//   (EACCES both);
// - elsewhere a link is followed where the rule of shared folders allows
//   (EACCES otherwise), and a dangling one makes the file it leads to, as
//   Windows creates the target of such a link.
// With noData the descriptor is an O_PATH one where the file exists (and is
// made into one where this open creates it): such a handle reads and writes
// nothing and must count as no opener of the file.
int OpenByDisposition(const char* path, int flags, DWORD disposition, mode_t mode, bool noData,
                      bool* existed, struct stat* st, int* error);

// Whether another open of the file exists, where Linux can tell: a write lease
// is granted only to the one open of a file. It is given back at once. A
// refusal is asked again for a while (at most about a quarter of a second),
// since another open of this layer that lost the race for the file's flock
// still has it open until it closes it. Where no lease can be had for another
// reason (a file of another owner without the capability, a file system
// without leases), the answer is no, and only the flock() rule of CreateFileA
// holds the file.
bool OpenedElsewhere(int fd);

#endif
