// SPDX-License-Identifier: Zlib
// Composition of the tool's command line from its twelve pieces.
#include "launcher/compose.h"

#include "launcher/copy.h"
#include "platform/api.h"

namespace {

// The fixed pieces, each a counted text without a terminator.
const char kHead[] = "shortcut /A:C /T:";
const char kNameSwitch[] = " /F:";
const char kQuote[] = "\"";
const char kBackslash[] = "\\";

constexpr Text Literal(const char* bytes, uint32_t size) {
  return Text{bytes, size - 1};
}

// Appends the text at out and returns the position behind it.
char* Append(char* out, Text text) {
  return CopyBytes(out, text.bytes, text.length);
}

char* AppendBackslashes(char* out, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    *out++ = '\\';
  return out;
}

uint32_t TrailingBackslashes(Text text) {
  uint32_t n = 0;
  while (n < text.length && text.bytes[text.length - 1 - n] == '\\')
    n++;
  return n;
}

// The backslashes that end the quoted path front, backslash, back: those of
// back, and when back is nothing but backslashes, the joining one and those of
// front as well. The opening quotation mark ends the run at the latest.
uint32_t QuotedTrail(Text front, Text back) {
  uint32_t n = TrailingBackslashes(back);
  if (n < back.length) return n;
  return n + 1 + TrailingBackslashes(front);
}

// Appends the quoted path front, backslash, back, with its trailing
// backslashes doubled before the closing quotation mark.
char* AppendQuotedPath(char* out, Text front, Text back) {
  const Text quote = Literal(kQuote, sizeof kQuote);
  out = Append(out, quote);
  out = Append(out, front);
  out = Append(out, Literal(kBackslash, sizeof kBackslash));
  out = Append(out, back);
  out = AppendBackslashes(out, QuotedTrail(front, back));
  return Append(out, quote);
}

} // namespace

uint32_t CommandLength(const CommandParts& parts) {
  const uint32_t fixed = (sizeof kHead - 1) + (sizeof kNameSwitch - 1) + 4 * (sizeof kQuote - 1) +
                         2 * (sizeof kBackslash - 1);
  return fixed + parts.directory.length + parts.target.length + parts.desktop.length +
         parts.name.length + QuotedTrail(parts.directory, parts.target) +
         QuotedTrail(parts.desktop, parts.name);
}

void ComposeCommand(const CommandParts& parts, char* out) {
  out = Append(out, Literal(kHead, sizeof kHead));
  out = AppendQuotedPath(out, parts.directory, parts.target);
  out = Append(out, Literal(kNameSwitch, sizeof kNameSwitch));
  AppendQuotedPath(out, parts.desktop, parts.name);
}

Text BuildCommand(const CommandParts& parts, ErrorSlot& slot) {
  uint32_t length = CommandLength(parts);
  char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length));
  if (bytes == nullptr) {
    RecordFailure(slot, kFailOutOfMemory);
    return Text{nullptr, 0};
  }
  ComposeCommand(parts, bytes);
  return Text{bytes, length};
}

void ReleaseText(Text text) {
  if (text.bytes != nullptr) HeapFree(GetProcessHeap(), 0, const_cast<char*>(text.bytes));
}
