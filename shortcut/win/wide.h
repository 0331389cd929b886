// SPDX-License-Identifier: Zlib
// The request's values in UTF-16, as the system split them from the command
// line: the Windows entry keeps its arguments in both forms.
#ifndef TOOLS_SHORTCUT_WIN_WIDE_H
#define TOOLS_SHORTCUT_WIN_WIDE_H

namespace shortcut {

// The UTF-16 form of a value of the request, which points into one of the
// tool's arguments: the system's own text, with no conversion back from UTF-8.
const wchar_t* WideValue(const char* value);

} // namespace shortcut

#endif
