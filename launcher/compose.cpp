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

char* AppendBackslashes(char* out, uint32_t count) {
  for (; count > 0; count--)
    *out++ = kBackslash;
  return out;
}

// The backslash characters that end the bytes from path to end, counted by
// the characters of the ANSI code page: the second byte of a double-byte
// character may be 0x5C, and is no backslash. path must begin a character.
// Only bytes whose last is 0x5C can end in one, and only they are walked,
// from their start, where alone the bytes of a character can be told apart.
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

// The bytes of text before its next quotation mark, or before its end.
const char* NextQuote(const char* p, const char* end) {
  const char* quote = static_cast<const char*>(memchr(p, kQuote, end - p));
  return quote != nullptr ? quote : end;
}

// Where a piece is read to: its first skip bytes are passed over, and no more
// than room bytes are written.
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

// Reads a target or a name as the Windows argument rules read it: the 2n or
// 2n+1 backslashes right before a quotation mark become n, every quotation
// mark is dropped, and all else stays. The runs between the marks begin a
// character each (no second byte of a character is a quotation mark), and
// only their ends can change.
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
    p = stop + 1;
  }
}

// Appends the current directory or the desktop, in which a quotation mark,
// legal in a Linux name, is written as the Windows rules read one back: the
// backslashes before it doubled, and one more before it.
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

// Appends front, the layer's separator when joined is set, and back as read
// from its byte skip on, all in quotation marks, with the path's trailing
// backslashes doubled before the closing mark.
char* AppendQuotedPath(char* out, Text front, bool joined, Text back, uint32_t skip) {
  *out++ = kQuote;
  char* path = out;
  out = AppendEscaped(out, front);
  if (joined) *out++ = kPathSeparator;
  Sink sink = {out, skip, UINT32_MAX};
  ReadPiece(back, sink);
  out = AppendBackslashes(sink.out, TrailingBackslashes(path, sink.out));
  *out++ = kQuote;
  return out;
}

// The first three bytes of the piece as read, zero-terminated: the most that
// any form of a path looks at.
struct Form {
  char bytes[4];
};

Form FormOf(Text piece) {
  Form form = {};
  Sink sink = {form.bytes, 0, 3};
  ReadPiece(piece, sink);
  return form;
}

} // namespace

uint32_t CommandCapacity(const CommandParts& parts) {
  const uint32_t paths =
      parts.directory.length + parts.target.length + parts.desktop.length + parts.name.length + 2;
  return (sizeof kHead - 1) + (sizeof kNameSwitch - 1) + 4 + 2 * paths;
}

uint32_t ComposeCommand(const CommandParts& parts, char* out) {
  char* start = out;
  const Form target = FormOf(parts.target);
  const TargetJoin join = JoinTarget(parts.directory.bytes, parts.directory.length, target.bytes);
  out = Append(out, Literal(kHead, sizeof kHead));
  out = AppendQuotedPath(out, Text{join.head, join.headLength}, join.separator, parts.target,
                         join.tail);
  out = Append(out, Literal(kNameSwitch, sizeof kNameSwitch));
  const Form name = FormOf(parts.name);
  const TargetJoin place = JoinName(parts.desktop.bytes, parts.desktop.length, name.bytes);
  out = AppendQuotedPath(out, Text{place.head, place.headLength}, place.separator, parts.name,
                         place.tail);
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
