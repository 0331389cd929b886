// SPDX-License-Identifier: Zlib
// The request's parts: the desktop folder from the shell, and the tail split
// into the target and the name.
#include "launcher/pinlink.h"

#include <string.h>

namespace {

// Under UTF-8 only a lone surrogate cannot be written; other code pages must
// not put a default or a near-looking (best fit) character in the path.
bool ToCodePage(UINT codePage, DesktopBuffer& buffer, uint32_t units, uint32_t* length) {
  const bool utf8 = codePage == CP_UTF8;
  BOOL usedDefault = FALSE;
  const int written =
      WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, buffer.wide,
                          static_cast<int>(units + 1), buffer.bytes, sizeof buffer.bytes, nullptr,
                          utf8 ? nullptr : &usedDefault);
  if (written <= 0 || usedDefault) return false;
  *length = static_cast<uint32_t>(written) - 1;
  return true;
}

} // namespace

// The calls are made directly (they take no lock and record nothing). The
// shell's item list is never released: the process ends soon after.
bool ReadDesktopPath(DesktopBuffer& buffer, Text* path) {
  LPITEMIDLIST list = nullptr;
  // Positive results such as S_FALSE give no folder either.
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list) != S_OK) return false;
  // Asked before the path, so that the conversion follows the path's call.
  const UINT codePage = GetACP();

  // Blanks first: a path that did not fit may come back cut, with no zero.
  for (WCHAR& unit : buffer.wide)
    unit = ' ';
  if (!SHGetPathFromIDListW(list, buffer.wide)) return false;
  uint32_t units = 0;
  while (units < MAX_PATH && buffer.wide[units] != 0)
    units++;
  if (units == MAX_PATH) return false;

  uint32_t length = 0;
  if (!ToCodePage(codePage, buffer, units, &length)) return false;
  *path = Text{buffer.bytes, length};
  return true;
}

// memchr is the C library's natively; the Windows programs, which link no C
// library, get it from the platform layer.
uint32_t FindSeparator(Text tail) {
  const void* found = memchr(tail.bytes, kSeparator, tail.length);
  if (found == nullptr) return 0;
  return static_cast<uint32_t>(static_cast<const char*>(found) - tail.bytes) + 1;
}

SplitTail SplitAt(Text tail, uint32_t position) {
  SplitTail parts;
  parts.target = Text{tail.bytes, position - 1};
  parts.name = Text{tail.bytes + position, tail.length - position};
  return parts;
}
