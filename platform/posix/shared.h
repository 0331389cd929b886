// SPDX-License-Identifier: Zlib
// POSIX side: the one rule by which a folder counts as shared, for the
// layer's opens and for the shortcut tool's walk to the desktop folder.
#ifndef PLATFORM_POSIX_SHARED_H
#define PLATFORM_POSIX_SHARED_H

#include <sys/stat.h>

// Whether anyone but the caller may add, remove or replace names in the
// folder whose status `st` holds, as far as its mode and owner show: a group
// or other write bit, or an owner other than the caller and root. Access
// control lists are seen only through the group bits, which show their mask.
bool FolderIsShared(const struct stat& st);

#endif
