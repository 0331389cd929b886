// SPDX-License-Identifier: Zlib
// Fuzz target: the split of pinlink's request, the command composed from it,
// and what of it reaches the tool.
//
// Input: a word that gives the length of the current directory (which the
// launcher reads at any length), a word that gives the length of the desktop
// path (up to the bytes its buffer holds, zero aside), then the directory's
// bytes, the desktop's bytes, and the rest as the command tail. For any such
// input the split is at the first ";", both parts are views into the tail,
// and the command is exactly the model's (compose_model.h): the target and the
// name read by the request's reading of its quotation marks; a target or a
// name that then begins with "/" used as given, any other behind the
// directory or the desktop and a "/"; each quoted path
// with a quotation mark of its own (from the directory or the desktop)
// written as \" with the backslashes before it doubled, and its trailing
// backslashes doubled before its closing quotation mark; within the capacity
// the composition names and followed by a zero. Where no part holds a zero,
// the Windows rules split the command into exactly the tool's name, /A:C, /T:
// with the joined target and /F: with the joined name. Every text lives in a
// block of its exact size, so that AddressSanitizer sees any byte read or
// written out of bounds.
#include "launcher/pinlink.h"
#include "platform/posix/cmdline.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/compose_model.h"

#include <cstring>
#include <string>

namespace {

const size_t kDesktopMost = sizeof DesktopBuffer::bytes - 1;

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

bool NoZero(Text text) {
  return std::memchr(text.bytes, 0, text.length) == nullptr;
}

bool NoZero(const std::string& text) {
  return text.find('\0') == std::string::npos;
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
  const ModelPaths paths = ModelPathsOf(parts);
  const std::string& targetPath = paths.target;
  const std::string& linkPath = paths.link;
  const std::string expected = ModelCommand(paths);

  // The composition alone, into a block of exactly its capacity.
  const uint32_t capacity = CommandCapacity(parts);
  FUZZ_CHECK(expected.size() <= capacity);
  char* command = new char[capacity == 0 ? 1 : capacity];
  const uint32_t length = ComposeCommand(parts, command);
  FUZZ_CHECK(length == expected.size() && std::memcmp(command, expected.data(), length) == 0);
  delete[] command;

  // The same command through the heap, as pinlink builds it, with its zero.
  ErrorSlot slot = 0;
  Text built = BuildCommand(parts, slot);
  FUZZ_CHECK(slot == 0 && built.bytes != nullptr);
  FUZZ_CHECK(String(built) == expected && built.bytes[built.length] == 0);
  if (built.length < kCommandLineLimit && NoZero(parts.directory) && NoZero(parts.desktop) &&
      NoZero(targetPath) && NoZero(linkPath))
    CheckArguments(built.bytes, targetPath, linkPath);
  ReleaseText(built);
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
