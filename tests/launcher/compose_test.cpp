// What the tool is given for a request: the split at the first ";", the
// twelve-piece composition and the 256-byte cut, as one table.
#include "launcher/compose.h"
#include "launcher/launch.h"
#include "launcher/split.h"
#include "platform/posix/seam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Borrows the string's bytes without copying them, so the string must outlive every use of the
// Text. The length comes from size(), so a zero byte inside the string would still count.
Text View(const std::string& s) {
  return Text{s.data(), static_cast<uint32_t>(s.size())};
}
// Measures up to the terminating zero and leaves the zero out of the length.
Text View(const char* s) {
  return Text{s, static_cast<uint32_t>(std::strlen(s))};
}

// Copies exactly t.length bytes, so the text needs no terminating zero.
std::string String(Text t) {
  return std::string(t.bytes, t.length);
}

const char kNothing[] = "<nothing started>";

// The bytes that reach the tool's command line for a request, or kNothing when
// the request holds no separator.
std::string ToolLine(const std::string& directory, const std::string& tail,
                     const std::string& desktop) {
  uint32_t separator = FindSeparator(View(tail));
  // Zero means that no separator was found, so a ";" in the first byte must give a nonzero result:
  // the ";Tool.lnk" row expects a command with an empty target.
  if (separator == 0) return kNothing;
  SplitTail request = SplitAt(View(tail), separator);
  CommandParts parts = {View(directory), request.target, View(desktop), request.name};
  // CommandLength has to match what ComposeCommand writes: a byte left unwritten would show up as
  // "?" in the comparison, and one written beyond it would overrun the string.
  std::string command(CommandLength(parts), '?');
  ComposeCommand(parts, command.data());
  CommandLineBuffer line;
  uint32_t length = CopyCommandLine(View(command), line);
  // A copy cut to 256 bytes has its zero at index 256, so the buffer needs room for 257.
  EXPECT_EQ(line.bytes[length], 0) << "the copy must be zero-terminated";
  return std::string(line.bytes, length);
}

const std::string kSetup = R"(C:\setup)";
const std::string kDesktop = R"(C:\Users\user\Desktop)";

TEST(ToolLine, ComposesEachRequestExactly) {
  struct {
    const char* what;
    std::string directory;
    std::string tail;
    std::string expected;
  } cases[] = {
      {"worked example", kSetup, R"(app\tool.exe;Tool.lnk)",
       R"(shortcut /A:C /T:"C:\setup\app\tool.exe" /F:"C:\Users\user\Desktop\Tool.lnk")"},
      {"empty tail", kSetup, "", kNothing},
      {"no separator", kSetup, R"(app\tool.exe Tool.lnk)", kNothing},
      {"separator alone", kSetup, ";",
       R"(shortcut /A:C /T:"C:\setup\" /F:"C:\Users\user\Desktop\")"},
      {"separator first", kSetup, ";Tool.lnk",
       R"(shortcut /A:C /T:"C:\setup\" /F:"C:\Users\user\Desktop\Tool.lnk")"},
      {"separator last", kSetup, R"(app\tool.exe;)",
       R"(shortcut /A:C /T:"C:\setup\app\tool.exe" /F:"C:\Users\user\Desktop\")"},
      {"split at the first of several", kSetup, "a;b;c",
       R"(shortcut /A:C /T:"C:\setup\a" /F:"C:\Users\user\Desktop\b;c")"},
      {"blanks are kept", kSetup, "a ; b",
       R"(shortcut /A:C /T:"C:\setup\a " /F:"C:\Users\user\Desktop\ b")"},
      {"quotation marks are kept", kSetup, R"("a;b")",
       R"(shortcut /A:C /T:"C:\setup\"a" /F:"C:\Users\user\Desktop\b"")"},
      {"drive root keeps its backslash", R"(D:\)", "a;b",
       R"(shortcut /A:C /T:"D:\\a" /F:"C:\Users\user\Desktop\b")"},
      {"absolute target still joined", kSetup, R"(C:\app\tool.exe;Tool.lnk)",
       R"(shortcut /A:C /T:"C:\setup\C:\app\tool.exe" /F:"C:\Users\user\Desktop\Tool.lnk")"},
      {"unreadable directory", "", "a;b", R"(shortcut /A:C /T:"\a" /F:"C:\Users\user\Desktop\b")"},
      {"any byte passes unchanged", kSetup, "\t\x80\xff;\x01",
       "shortcut /A:C /T:\"C:\\setup\\\t\x80\xff\" /F:\"C:\\Users\\user\\Desktop\\\x01\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToolLine(c.directory, c.tail, kDesktop), c.expected) << c.what;
}

// The target app\tool.exe has 12 bytes, and the fixed text, directory, desktop and name take 64.
TEST(ToolLine, WorkedExampleIs76Bytes) {
  EXPECT_EQ(ToolLine(kSetup, R"(app\tool.exe;Tool.lnk)", kDesktop).size(), 76u);
}

// With the worked example's directory, desktop and name, the command is 64
// bytes plus the target; a target of 192 bytes makes it exactly 256.
TEST(ToolLine, ReceivesAtMostTheFirst256Bytes) {
  struct {
    uint32_t targetLength;
    // The smaller of 64 + targetLength and 256: 191 gives 255, which is uncut, while 193 would
    // give 257 and is cut to 256.
    uint32_t received;
  } cases[] = {{191, 255}, {192, 256}, {193, 256}, {300, 256}, {40000, 256}};
  for (const auto& c : cases) {
    std::string target(c.targetLength, 'x');
    std::string full =
        "shortcut /A:C /T:\"C:\\setup\\" + target + "\" /F:\"C:\\Users\\user\\Desktop\\Tool.lnk\"";
    std::string got = ToolLine(kSetup, target + ";Tool.lnk", kDesktop);
    EXPECT_EQ(got.size(), c.received) << c.targetLength;
    // Comparing with the front of the full command shows that the cut drops bytes from the end
    // only.
    EXPECT_EQ(got, full.substr(0, c.received)) << c.targetLength;
  }
  // One byte too many loses just the closing quotation mark.
  std::string cut = ToolLine(kSetup, std::string(193, 'x') + ";Tool.lnk", kDesktop);
  // The full command has 257 bytes with its closing mark at index 256, so the 256 bytes received
  // end in the nine of \Tool.lnk.
  EXPECT_EQ(cut.substr(cut.size() - 9), "\\Tool.lnk");
}

TEST(BuildCommand, MakesTheComposedTextOnTheHeap) {
  SeamReset();
  ErrorSlot slot = 0;
  std::string directory = kSetup, desktop = kDesktop;
  CommandParts parts = {View(directory), View("a"), View(desktop), View("b")};
  Text command = BuildCommand(parts, slot);
  EXPECT_EQ(String(command), R"(shortcut /A:C /T:"C:\setup\a" /F:"C:\Users\user\Desktop\b")");
  EXPECT_EQ(slot, 0);
  // The text is released only after the comparison above has read its bytes.
  ReleaseText(command);
}

TEST(BuildCommand, RecordsOutOfMemoryAndGivesAnEmptyText) {
  SeamReset();
  // Makes the first heap allocation after the reset fail, which is the one BuildCommand needs for
  // its text.
  SeamFailAt(kSeamHeapAlloc, 1, 0);
  ErrorSlot slot = 0;
  CommandParts parts = {View("C:"), View("a"), View("D:"), View("b")};
  Text command = BuildCommand(parts, slot);
  EXPECT_EQ(command.bytes, nullptr);
  EXPECT_EQ(command.length, 0u);
  // A recorded failure is its kind with the 0x8000 bit set, whereas the slot stays 0 on success.
  EXPECT_EQ(slot, 0x8000 | kFailOutOfMemory);
  // The empty text is released too, so ReleaseText has to accept a null pointer.
  ReleaseText(command);
}

} // namespace
