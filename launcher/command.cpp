// SPDX-License-Identifier: Zlib
// The tool's command line: shortcut /A:C /T:"<target path>" /F:"<name path>",
// each path joined and quoted as docs/command.md says.
#include "launcher/pinlink.h"

#include "frame/quotes.h"

#include "platform/api.h"
#include "platform/copy.h"

#include <string.h>

namespace {

const char kHead[] = "shortcut /A:C /T:";
const char kNameSwitch[] = " /F:";
const char kQuote = '"';
const char kBackslash = '\\';

constexpr Text Literal(const char* bytes, uint32_t size) {
  return Text{bytes, size - 1};
}

// Appends the text at out and returns the position behind it.
char* Append(char* out, Text text) {
  return CopyBytes(out, text.bytes, text.length);
}

char* AppendBackslashes(char* out, uint32_t count) {
  for (; count > 0; count--)
    *out++ = kBackslash;
  return out;
}

// The next quotation mark, or end.
const char* NextQuote(const char* p, const char* end) {
  const char* quote = static_cast<const char*>(memchr(p, kQuote, end - p));
  return quote != nullptr ? quote : end;
}

// Appends the directory or the desktop, whose quotation marks (legal in a
// Linux name) are escaped so that the Windows rules read them back.
char* AppendEscaped(char* out, Text text) {
  const char* p = text.bytes;
  const char* const end = text.bytes + text.length;
  while (p < end) {
    const char* stop = NextQuote(p, end);
    out = CopyBytes(out, p, static_cast<uint32_t>(stop - p));
    if (stop == end) break;
    out = AppendBackslashes(out, TrailingBackslashes(p, stop) + 1);
    *out++ = kQuote;
    p = stop + 1;
  }
  return out;
}

// The first three bytes of the piece as read, zero-terminated: all that the
// join looks at.
struct Form {
  char bytes[4];
};

Form FormOf(Text piece, Reading reading) {
  Form form = {};
  Sink sink = {form.bytes, 0, 3};
  ReadPiece(piece, reading, sink);
  return form;
}

typedef TargetJoin (*JoinRule)(const char* folder, uint32_t folderLength, const char* piece);

// Appends the piece joined to its folder by the rule, in quotation marks, with
// the trailing backslashes doubled so that the closing mark stays a mark.
char* AppendJoined(char* out, Text folder, Text piece, Reading reading, JoinRule rule) {
  const Form form = FormOf(piece, reading);
  const TargetJoin join = rule(folder.bytes, folder.length, form.bytes);
  *out++ = kQuote;
  char* path = out;
  out = AppendEscaped(out, Text{join.head, join.headLength});
  if (join.separator) *out++ = kPathSeparator;
  Sink sink = {out, join.tail, UINT32_MAX};
  ReadPiece(piece, reading, sink);
  out = AppendBackslashes(sink.out, TrailingBackslashes(path, sink.out));
  *out++ = kQuote;
  return out;
}

} // namespace

Reading RequestReading(const CommandParts& parts) {
  const bool open = GroupLeftOpen(parts.name, GroupLeftOpen(parts.target, false));
  return open ? Reading::kFolderEnds : Reading::kStandard;
}

uint32_t CommandCapacity(const CommandParts& parts) {
  const uint32_t paths =
      parts.directory.length + parts.target.length + parts.desktop.length + parts.name.length + 2;
  return (sizeof kHead - 1) + (sizeof kNameSwitch - 1) + 4 + 2 * paths;
}

uint32_t ComposeCommand(const CommandParts& parts, char* out) {
  char* start = out;
  const Reading reading = RequestReading(parts);
  out = Append(out, Literal(kHead, sizeof kHead));
  out = AppendJoined(out, parts.directory, parts.target, reading, JoinTarget);
  out = Append(out, Literal(kNameSwitch, sizeof kNameSwitch));
  out = AppendJoined(out, parts.desktop, parts.name, reading, JoinName);
  return static_cast<uint32_t>(out - start);
}

Text BuildCommand(const CommandParts& parts, ErrorSlot& slot) {
  char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, CommandCapacity(parts) + 1));
  if (bytes == nullptr) {
    RecordFailure(slot, kFailOutOfMemory);
    return Text{nullptr, 0};
  }
  const uint32_t length = ComposeCommand(parts, bytes);
  bytes[length] = 0;
  return Text{bytes, length};
}

void ReleaseText(Text text) {
  if (text.bytes != nullptr) HeapFree(GetProcessHeap(), 0, const_cast<char*>(text.bytes));
}
