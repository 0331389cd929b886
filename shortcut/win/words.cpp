// SPDX-License-Identifier: Zlib
// The system's words for what failed, from FormatMessageA.
#include "shortcut/win/words.h"

namespace shortcut {

bool AppendResult(Message* error, HRESULT result) {
  AppendHex(error, static_cast<unsigned long>(result));
  Append(error, " ");
  // The system's words go straight into the line. They end in a line break,
  // which the report turns into blanks at the end of the line and drops.
  error->length +=
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(result), 0, error->text + error->length,
                     static_cast<DWORD>(Message::kCapacity - error->length), nullptr);
  return false;
}

bool FailWith(Message* error, HRESULT result, const char* what, const char* detail) {
  Fail(error, what, detail, ": ");
  return AppendResult(error, result);
}

bool FailWithLastError(Message* error, const char* what, const char* detail) {
  // Read before Fail, which makes no call, so that nothing can change it.
  const HRESULT result = HRESULT_FROM_WIN32(GetLastError());
  return FailWith(error, result, what, detail);
}

} // namespace shortcut
