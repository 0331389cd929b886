// SPDX-License-Identifier: Zlib
// Composition of the tool's command line from its twelve pieces.
#include "launcher/compose.h"

#include "platform/api.h"
#include "platform/copy.h"

#include <string.h>

namespace {

// The fixed pieces, each a counted text without a terminator.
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

// Appends the text without its quotation marks, and without the first skip
// bytes of what is left. The runs between the marks are found with the C
// library's scan (the platform layer's on Windows) and copied whole.
char* AppendPlain(char* out, Text text, uint32_t skip) {
  const char* p = text.bytes;
  const char* const end = text.bytes + text.length;
  while (p < end) {
    const char* quote = static_cast<const char*>(memchr(p, kQuote, end - p));
    const char* stop = quote != nullptr ? quote : end;
    const uint32_t run = static_cast<uint32_t>(stop - p);
    const uint32_t skipped = run < skip ? run : skip;
    skip -= skipped;
    out = CopyBytes(out, p + skipped, run - skipped);
    if (quote == nullptr) break;
    p = quote + 1;
  }
  return out;
}

// The backslash characters that end the path, counted by the characters of
// the ANSI code page: the second byte of a double-byte character may be 0x5C,
// and is no backslash. Only a path whose last byte is 0x5C can end in one, and
// only such a path is walked, from its start, where alone the bytes of a
// character can be told apart.
uint32_t TrailingBackslashes(const char* path, const char* end) {
  uint32_t run = 0;
  if (path == end || end[-1] != kBackslash) return 0;
  while (path < end) {
    const BYTE byte = static_cast<BYTE>(*path++);
    if (IsDBCSLeadByte(byte) && path < end) {
      path++;
      run = 0;
    } else {
      run = byte == kBackslash ? run + 1 : 0;
    }
  }
  return run;
}

// Appends front, a backslash when joined is set, and back without its
// quotation marks and first skip bytes, all in quotation marks, with the
// path's trailing backslashes doubled before the closing mark.
char* AppendQuotedPath(char* out, Text front, bool joined, Text back, uint32_t skip) {
  *out++ = kQuote;
  char* path = out;
  out = Append(out, front);
  if (joined) *out++ = kBackslash;
  out = AppendPlain(out, back, skip);
  for (uint32_t n = TrailingBackslashes(path, out); n > 0; n--)
    *out++ = kBackslash;
  *out++ = kQuote;
  return out;
}

} // namespace

uint32_t CommandCapacity(const CommandParts& parts) {
  const uint32_t paths =
      parts.directory.length + parts.target.length + parts.desktop.length + parts.name.length + 2;
  return (sizeof kHead - 1) + (sizeof kNameSwitch - 1) + 4 + 2 * paths;
}

uint32_t ComposeCommand(const CommandParts& parts, char* out) {
  char* start = out;
  // The form of the target is read from its first three bytes without
  // quotation marks: the most that any form looks at.
  char form[4] = {};
  for (uint32_t i = 0, n = 0; i < parts.target.length && n < 3; i++)
    if (parts.target.bytes[i] != kQuote) form[n++] = parts.target.bytes[i];
  const TargetJoin join = JoinTarget(parts.directory.bytes, parts.directory.length, form);
  out = Append(out, Literal(kHead, sizeof kHead));
  out = AppendQuotedPath(out, Text{join.head, join.headLength}, join.backslash, parts.target,
                         join.tail);
  out = Append(out, Literal(kNameSwitch, sizeof kNameSwitch));
  out = AppendQuotedPath(out, parts.desktop, true, parts.name, 0);
  return static_cast<uint32_t>(out - start);
}

Text BuildCommand(const CommandParts& parts, ErrorSlot& slot) {
  // The command and its zero, in a block of its greatest length.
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
