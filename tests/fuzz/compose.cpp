// SPDX-License-Identifier: Zlib
// Fuzz target: the split of pinlink's request, the command composed from it,
// and what of it reaches the tool.
//
// Input: a word that gives the length of the current directory (which the
// launcher reads at any length), a word that gives the length of the desktop
// path (up to the 511 bytes its buffer holds), then the directory's bytes, the
// desktop's bytes, and the rest as the command tail. For any such input the
// split is at the first ";", both parts are views into the tail, every piece
// lands at the offset the piece table gives it, with the trailing backslashes
// of each quoted path doubled before its closing quotation mark; the tool gets
// the whole command, zero-terminated, when it is within the system's limit of
// 32,767 characters with the zero, and nothing (a recorded failure) past it.
// Where no part holds a quotation mark, the Windows rules split the command
// into exactly the tool's name, /A:C, /T: with the joined target and /F: with
// the joined name. Every text lives in a block of its exact size, so that
// AddressSanitizer sees any byte read or written out of bounds.
#include "launcher/compose.h"
#include "launcher/launch.h"
#include "launcher/split.h"
#include "platform/posix/cmdline.h"
#include "tests/fuzz/check.h"

#include <cstring>
#include <string>

namespace {

const size_t kDesktopMost = 511;

// A text in a heap block of its own, exactly as long as the bytes.
struct Owned {
  char* bytes;
  uint32_t length;
};

Owned Copy(const uint8_t* bytes, size_t length) {
  Owned owned = {new char[length == 0 ? 1 : length], static_cast<uint32_t>(length)};
  if (length > 0) std::memcpy(owned.bytes, bytes, length);
  return owned;
}

Text View(const Owned& owned) {
  return Text{owned.bytes, owned.length};
}

std::string String(Text text) {
  return std::string(text.bytes, text.length);
}

bool Same(Text text, const char* bytes, uint32_t length) {
  return text.length == length && (length == 0 || std::memcmp(text.bytes, bytes, length) == 0);
}

// The model of a quoted path: front, a backslash and back, and as many
// backslashes again as the joined path ends in.
std::string Joined(Text front, Text back) {
  return String(front) + "\\" + String(back);
}
std::string Doubling(const std::string& path) {
  size_t n = 0;
  while (n < path.size() && path[path.size() - 1 - n] == '\\')
    n++;
  return std::string(n, '\\');
}

bool Plain(Text text) {
  return std::memchr(text.bytes, '"', text.length) == nullptr &&
         std::memchr(text.bytes, 0, text.length) == nullptr;
}

// The Windows rules give the tool exactly its three switches and their paths.
void CheckArguments(const char* line, const std::string& target, const std::string& name) {
  ArgumentList list = {nullptr, 0};
  FUZZ_CHECK(SplitCommandLine(line, &list));
  FUZZ_CHECK(list.count == 4);
  FUZZ_CHECK(std::strcmp(list.argv[0], "shortcut") == 0);
  FUZZ_CHECK(std::strcmp(list.argv[1], "/A:C") == 0);
  FUZZ_CHECK(list.argv[2] == "/T:" + target);
  FUZZ_CHECK(list.argv[3] == "/F:" + name);
  FreeArguments(&list);
}

void CheckCommand(const CommandParts& parts) {
  const std::string target = Joined(parts.directory, parts.target);
  const std::string name = Joined(parts.desktop, parts.name);
  const std::string targetTrail = Doubling(target);
  const std::string nameTrail = Doubling(name);
  // The pieces in their order.
  const Text pieces[14] = {
      {"shortcut /A:C /T:", 17},
      {"\"", 1},
      parts.directory,
      {"\\", 1},
      parts.target,
      {targetTrail.data(), static_cast<uint32_t>(targetTrail.size())},
      {"\"", 1},
      {" /F:", 4},
      {"\"", 1},
      parts.desktop,
      {"\\", 1},
      parts.name,
      {nameTrail.data(), static_cast<uint32_t>(nameTrail.size())},
      {"\"", 1},
  };
  uint32_t length = CommandLength(parts);
  FUZZ_CHECK(length ==
             27 + target.size() - 2 + targetTrail.size() + name.size() + nameTrail.size());
  char* command = new char[length];
  ComposeCommand(parts, command);
  uint32_t offset = 0;
  for (const Text& piece : pieces) {
    FUZZ_CHECK(offset + piece.length <= length);
    FUZZ_CHECK(Same(piece, command + offset, piece.length));
    offset += piece.length;
  }
  FUZZ_CHECK(offset == length);

  // The same command through the heap, as pinlink builds it.
  ErrorSlot slot = 0;
  Text built = BuildCommand(parts, slot);
  FUZZ_CHECK(slot == 0 && Same(built, command, length));

  // What reaches the tool: the whole command and a zero, or nothing.
  char* line = CopyCommandLine(built, slot);
  if (length < kCommandLineLimit) {
    FUZZ_CHECK(line != nullptr && slot == 0);
    FUZZ_CHECK(std::memcmp(line, command, length) == 0 && line[length] == 0);
    if (Plain(parts.directory) && Plain(parts.target) && Plain(parts.desktop) && Plain(parts.name))
      CheckArguments(line, target, name);
  } else {
    FUZZ_CHECK(line == nullptr && slot == (0x8000 | kFailBadCall));
  }
  ReleaseCommandLine(line);
  ReleaseText(built);
  delete[] command;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cursor in(data, size);
  size_t directoryWanted = in.Word();
  size_t desktopWanted = in.Word() % (kDesktopMost + 1);
  size_t got = 0;
  const uint8_t* at = in.Take(directoryWanted, &got);
  Owned directory = Copy(at, got);
  at = in.Take(desktopWanted, &got);
  Owned desktop = Copy(at, got);
  at = in.Take(in.Left(), &got);
  Owned tail = Copy(at, got);

  // The separator: the 1-based position of the first ";", or 0 for none.
  const void* first = tail.length == 0 ? nullptr : std::memchr(tail.bytes, ';', tail.length);
  uint32_t expected = first == nullptr
                          ? 0
                          : static_cast<uint32_t>(static_cast<const char*>(first) - tail.bytes + 1);
  uint32_t separator = FindSeparator(View(tail));
  FUZZ_CHECK(separator == expected);

  if (separator != 0) {
    SplitTail split = SplitAt(View(tail), separator);
    FUZZ_CHECK(split.target.bytes == tail.bytes && split.target.length == separator - 1);
    FUZZ_CHECK(split.name.bytes == tail.bytes + separator);
    FUZZ_CHECK(split.name.length == tail.length - separator);
    CheckCommand(CommandParts{View(directory), split.target, View(desktop), split.name});
  }
  delete[] tail.bytes;
  delete[] desktop.bytes;
  delete[] directory.bytes;
  return 0;
}
