// SPDX-License-Identifier: Zlib
// The desktop folder, found through the shell.
#include "launcher/desktop.h"

#include "platform/api.h"

bool ReadDesktopPath(DesktopBuffer& buffer, Text* path) {
  LPITEMIDLIST list = nullptr;
  HRESULT lookup = SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list);
  // Positive results such as S_FALSE do not give a folder either.
  if (lookup != S_OK) return false;

  // The buffer starts as 511 blanks and a zero, so that the path is always the
  // text before a zero, whatever the call writes.
  const uint32_t last = sizeof buffer.bytes - 1;
  for (uint32_t i = 0; i < last; i++)
    buffer.bytes[i] = ' ';
  buffer.bytes[last] = 0;
  if (!SHGetPathFromIDListA(list, buffer.bytes)) return false;

  // The call writes at most MAX_PATH bytes, its zero included. A path that
  // did not fit may come back cut, with no zero at all: that is no desktop
  // path, and counts as a failed call.
  Text found = TextBeforeZero(buffer.bytes, MAX_PATH);
  if (found.length == MAX_PATH) return false;
  *path = found;
  return true;
}
