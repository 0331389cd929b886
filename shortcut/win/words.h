// SPDX-License-Identifier: Zlib
// Windows side of the tool: the system's words for what failed, added to the
// report line.
#ifndef SHORTCUT_WIN_WORDS_H
#define SHORTCUT_WIN_WORDS_H

#include "platform/api.h"
#include "shortcut/message.h"

namespace shortcut {

// Adds the code and the system's words for it ("0x80070003 The system cannot
// find the path specified."); returns false.
bool AppendResult(Message* error, HRESULT result);

// Fail(error, what, detail, ": ") and the words for `result`.
bool FailWith(Message* error, HRESULT result, const char* what, const char* detail);

// Fail(error, what, detail, ": ") and the words for the last error.
bool FailWithLastError(Message* error, const char* what, const char* detail);

} // namespace shortcut

#endif
