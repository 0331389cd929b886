// Fuzz target: the split of pinlink's request and the command composed from it.
//
// Input: a word that gives the length of the current directory (up to the 259
// bytes its buffer holds), a word that gives the length of the desktop path (up
// to 511), then the directory's bytes, the desktop's bytes, and the rest as the
// command tail. For any such input the split is at the first ";", both parts
// are views into the tail, every one of the twelve pieces lands at the offset
// the piece table gives it, and the tool gets exactly the first 256 bytes at
// most, zero-terminated. Every text lives in a block of its exact size, so
// that AddressSanitizer sees any byte read or written out of bounds.
#include "launcher/compose.h"
#include "launcher/launch.h"
#include "launcher/split.h"
#include "tests/fuzz/check.h"

#include <cstring>
#include <vector>

namespace {

const size_t kDirectoryMost = 259;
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

bool Same(Text text, const char* bytes, uint32_t length) {
  return text.length == length && (length == 0 || std::memcmp(text.bytes, bytes, length) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cursor in(data, size);
  size_t directoryWanted = in.Word() % (kDirectoryMost + 1);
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

    CommandParts parts = {View(directory), split.target, View(desktop), split.name};
    // The twelve pieces in their order.
    const Text pieces[12] = {
        {"shortcut /A:C /T:", 17},
        {"\"", 1},
        parts.directory,
        {"\\", 1},
        parts.target,
        {"\"", 1},
        {" /F:", 4},
        {"\"", 1},
        parts.desktop,
        {"\\", 1},
        parts.name,
        {"\"", 1},
    };
    uint32_t length = CommandLength(parts);
    FUZZ_CHECK(length ==
               27 + directory.length + split.target.length + desktop.length + split.name.length);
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

    // What reaches the tool: at most 256 bytes, then a zero.
    CommandLineBuffer* line = new CommandLineBuffer;
    std::memset(line->bytes, 0x55, sizeof line->bytes);
    uint32_t copied = CopyCommandLine(built, *line);
    FUZZ_CHECK(copied == (length < kCommandCapacity ? length : kCommandCapacity));
    FUZZ_CHECK(copied <= 256);
    FUZZ_CHECK(std::memcmp(line->bytes, command, copied) == 0 && line->bytes[copied] == 0);
    delete line;
    ReleaseText(built);
    delete[] command;
  }
  delete[] tail.bytes;
  delete[] desktop.bytes;
  delete[] directory.bytes;
  return 0;
}
