// Composition of the tool's command line from its twelve pieces.
#include "launcher/compose.h"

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
  for (uint32_t i = 0; i < text.length; i++)
    *out++ = text.bytes[i];
  return out;
}

} // namespace

uint32_t CommandLength(const CommandParts& parts) {
  const uint32_t fixed = (sizeof kHead - 1) + (sizeof kNameSwitch - 1) + 4 * (sizeof kQuote - 1) +
                         2 * (sizeof kBackslash - 1);
  return fixed + parts.directory.length + parts.target.length + parts.desktop.length +
         parts.name.length;
}

void ComposeCommand(const CommandParts& parts, char* out) {
  const Text head = Literal(kHead, sizeof kHead);
  const Text nameSwitch = Literal(kNameSwitch, sizeof kNameSwitch);
  const Text quote = Literal(kQuote, sizeof kQuote);
  const Text backslash = Literal(kBackslash, sizeof kBackslash);
  out = Append(out, head);
  out = Append(out, quote);
  out = Append(out, parts.directory);
  out = Append(out, backslash);
  out = Append(out, parts.target);
  out = Append(out, quote);
  out = Append(out, nameSwitch);
  out = Append(out, quote);
  out = Append(out, parts.desktop);
  out = Append(out, backslash);
  out = Append(out, parts.name);
  Append(out, quote);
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
