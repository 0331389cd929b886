// SPDX-License-Identifier: Zlib
// The request's values in UTF-16, the units of the command line they were read
// from: the Windows entry keeps its arguments in both forms.
#ifndef TOOLS_SHORTCUT_WIN_WIDE_H
#define TOOLS_SHORTCUT_WIN_WIDE_H

namespace shortcut {

// The UTF-16 form of a value of the request, which points into one of the
// tool's arguments: the command line's own units, which UTF-8 carries without loss.
const wchar_t* WideValue(const char* value);

} // namespace shortcut

#endif
