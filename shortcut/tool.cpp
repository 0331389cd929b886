// SPDX-License-Identifier: Zlib
// The tool's run: parse, write, and the one line that says what failed.
#include "shortcut/tool.h"

#include "shortcut/link.h"
#include "shortcut/request.h"

namespace shortcut {
namespace {

Message error;

const char kUsage[] =
    "usage: shortcut /A:C /T:target /F:link   create the shortcut link to target, or update it\n"
    "       shortcut /A:D /T:target /F:link   remove link, if it is a shortcut to target\n"
    "       shortcut --help | --version\n"
    "exit code 0: done; 1: not understood; 2: not done, with one line on standard error\n";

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

int Run(int count, const char* const* args, Message* report, Message* output) {
  Request request;
  error.length = 0;
  output->length = 0;
  output->text[0] = 0;
  if (!ParseRequest(count, args, kSidePaths, &request, &error))
    return Report(kNotUnderstood, report);
  switch (request.action) {
  case Action::kHelp: Append(output, kUsage); return kDone;
  case Action::kVersion: Fail(output, "shortcut ", SHORTCUT_VERSION, "\n"); return kDone;
  case Action::kCreate:
  case Action::kRemove: break;
  }
  if (!CheckRequestPaths(request, kSidePaths, &error)) return Report(kNotDone, report);
  const bool done =
      request.action == Action::kCreate ? WriteLink(request, &error) : RemoveLink(request, &error);
  return done ? kDone : Report(kNotDone, report);
}

} // namespace shortcut
