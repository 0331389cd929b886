// SPDX-License-Identifier: Zlib
// POSIX side: the rule by which a folder counts as shared. It calls nothing
// but geteuid, so the shortcut tool links it without the rest of the layer.
#include "platform/posix/shared.h"

#include <unistd.h>

bool FolderIsShared(const struct stat& st) {
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  return st.st_uid != 0 && st.st_uid != geteuid();
}
