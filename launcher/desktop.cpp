// SPDX-License-Identifier: Zlib
// The desktop folder, found through the shell and read in wide characters.
#include "launcher/desktop.h"

namespace {

// The wide path in the ANSI code page, as *length bytes and a zero; false
// when the code page cannot hold every character of it. Under UTF-8 only a
// lone surrogate cannot be written; any other code page puts its default
// character, and no near-looking one (best fit), where it has none.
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

bool ReadDesktopPath(DesktopBuffer& buffer, Text* path) {
  LPITEMIDLIST list = nullptr;
  HRESULT lookup = SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list);
  // Positive results such as S_FALSE do not give a folder either.
  if (lookup != S_OK) return false;
  // Asked before the path, so that the conversion follows the path's call.
  const UINT codePage = GetACP();

  // The buffer starts as blanks, so that a path is only ever one that the
  // call ended with a zero within the MAX_PATH characters it may write; a
  // path that did not fit may come back cut, with no zero at all.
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
