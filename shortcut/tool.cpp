// SPDX-License-Identifier: Zlib
// The tool's run: parse, write, and the one line that says what failed.
#include "shortcut/tool.h"

#include "shortcut/link.h"
#include "shortcut/request.h"

namespace shortcut {
namespace {

Message error;

// "shortcut: " and the error, on one line also when a value it quotes holds a
// line end: control characters become blanks, which also keeps them from
// reaching a terminal, and blanks at the end go.
int Report(int code, Message* report) {
  for (size_t i = 0; i < error.length; ++i) {
    const unsigned char b = static_cast<unsigned char>(error.text[i]);
    if (b < 0x20 || b == 0x7F) error.text[i] = ' ';
  }
  Fail(report, "shortcut: ", error.text);
  while (report->length > 0 && report->text[report->length - 1] == ' ')
    report->text[--report->length] = 0;
  return code;
}

} // namespace

int Run(int count, const char* const* args, Message* report) {
  Request request;
  error.length = 0;
  if (!ParseRequest(count, args, &request, &error)) return Report(kNotUnderstood, report);
  if (!CheckShortcutName(ShortcutName(request.file), &error)) return Report(kNotDone, report);
  if (!WriteLink(request, &error)) return Report(kNotDone, report);
  return kDone;
}

} // namespace shortcut
