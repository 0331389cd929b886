// SPDX-License-Identifier: Zlib
// The tool's command line: shortcut /A:C /T:"<target path>" /F:"<name path>",
// each path joined and quoted as docs/command.md says.
#include "launcher/pinlink.h"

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

// The backslashes that end path..end, counted by characters: the second byte
// of a double-byte character may be 0x5C. Characters are told apart only from
// the start, so only a run whose last byte is 0x5C is walked.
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

// The next quotation mark, or end.
const char* NextQuote(const char* p, const char* end) {
  const char* quote = static_cast<const char*>(memchr(p, kQuote, end - p));
  return quote != nullptr ? quote : end;
}

// Where a piece is read to: its first skip bytes passed over, at most room written.
struct Sink {
  char* out;
  uint32_t skip;
  uint32_t room;
};

void Put(Sink& sink, const char* bytes, uint32_t length) {
  const uint32_t skipped = length < sink.skip ? length : sink.skip;
  sink.skip -= skipped;
  length -= skipped;
  if (length > sink.room) length = sink.room;
  sink.room -= length;
  sink.out = CopyBytes(sink.out, bytes + skipped, length);
}

// Reads a target or a name by the Windows argument rules. No second byte of a
// character is a quotation mark, so each run between marks begins a character.
void ReadPiece(Text text, Sink& sink) {
  const char* p = text.bytes;
  const char* const end = text.bytes + text.length;
  while (p < end && sink.room > 0) {
    const char* stop = NextQuote(p, end);
    uint32_t run = static_cast<uint32_t>(stop - p);
    if (stop < end) {
      const uint32_t backslashes = TrailingBackslashes(p, stop);
      run -= backslashes - backslashes / 2;
    }
    Put(sink, p, run);
    if (stop == end) break;
    p = stop + 1;
  }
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

Form FormOf(Text piece) {
  Form form = {};
  Sink sink = {form.bytes, 0, 3};
  ReadPiece(piece, sink);
  return form;
}

typedef TargetJoin (*JoinRule)(const char* folder, uint32_t folderLength, const char* piece);

// Appends the piece joined to its folder by the rule, in quotation marks, with
// the trailing backslashes doubled so that the closing mark stays a mark.
char* AppendJoined(char* out, Text folder, Text piece, JoinRule rule) {
  const Form form = FormOf(piece);
  const TargetJoin join = rule(folder.bytes, folder.length, form.bytes);
  *out++ = kQuote;
  char* path = out;
  out = AppendEscaped(out, Text{join.head, join.headLength});
  if (join.separator) *out++ = kPathSeparator;
  Sink sink = {out, join.tail, UINT32_MAX};
  ReadPiece(piece, sink);
  out = AppendBackslashes(sink.out, TrailingBackslashes(path, sink.out));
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
  out = Append(out, Literal(kHead, sizeof kHead));
  out = AppendJoined(out, parts.directory, parts.target, JoinTarget);
  out = Append(out, Literal(kNameSwitch, sizeof kNameSwitch));
  out = AppendJoined(out, parts.desktop, parts.name, JoinName);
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
