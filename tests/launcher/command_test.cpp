// SPDX-License-Identifier: Zlib
// What the tool is given for a request: the split at the first ";", the
// quotation marks dropped, the composition with the target joined by its form
// and the doubled trailing backslashes, the whole command of every length (the
// refusal past the system's limit is LaunchChild's, in start_test and
// pinlink_test), and the arguments the tool reads from it, for every case of
// the command-line table that this platform's rules of paths decide.
#include "launcher/pinlink.h"
#include "platform/posix/cmdline.h"
#include "platform/posix/seam.h"
#include "tests/cases/commandline.h"
#include "tests/fuzz/compose_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

Text View(const std::string& s) {
  return Text{s.data(), static_cast<uint32_t>(s.size())};
}
Text View(const char* s) {
  return Text{s, static_cast<uint32_t>(std::strlen(s))};
}

std::string String(Text t) {
  return std::string(t.bytes, t.length);
}
std::string String(CaseText t) {
  return std::string(t.bytes, t.length);
}

const char kNothing[] = "<nothing started>";

// The command composed for a request, or kNothing when the request holds no
// separator.
std::string ToolLine(const std::string& directory, const std::string& tail,
                     const std::string& desktop, ErrorSlot& slot) {
  uint32_t separator = FindSeparator(View(tail));
  if (separator == 0) return kNothing;
  SplitTail request = SplitAt(View(tail), separator);
  CommandParts parts = {View(directory), request.target, View(desktop), request.name};
  Text command = BuildCommand(parts, slot);
  if (command.bytes == nullptr) return "<no memory>";
  EXPECT_LE(command.length, CommandCapacity(parts));
  EXPECT_EQ(command.bytes[command.length], 0) << "the command must be followed by a zero";
  std::string line = String(command);
  ReleaseText(command);
  return line;
}

// The arguments after the program's name, as the Windows rules split the line.
std::vector<std::string> ToolArguments(const std::string& line) {
  ArgumentList list = {nullptr, 0};
  if (!SplitCommandLine(line.c_str(), &list)) return {"<no memory>"};
  std::vector<std::string> arguments;
  for (int i = 1; i < list.count; i++)
    arguments.push_back(list.argv[i]);
  EXPECT_STREQ(list.argv[0], "shortcut");
  FreeArguments(&list);
  return arguments;
}

const std::string kSetup = R"(C:\setup)";
const std::string kDesktop = R"(C:\Users\user\Desktop)";

TEST(ToolLine, ComposesEachRequestOfTheTableExactly) {
  for (uint32_t i = 0; i < kComposeCaseCount; i++) {
    const ComposeCase& c = kComposeCases[i];
    SeamReset();
    ErrorSlot slot = 0;
    std::string line = ToolLine(String(c.directory), String(c.tail), String(c.desktop), slot);
    EXPECT_EQ(line, c.started ? String(c.command) : kNothing) << c.what;
    EXPECT_EQ(slot, 0) << c.what;
    if (!c.started) continue;
    std::vector<std::string> expected;
    for (uint32_t a = 0; a < c.argumentCount; a++)
      expected.push_back(String(c.arguments[a]));
    EXPECT_EQ(ToolArguments(line), expected) << c.what;
  }
}

// The command is composed whole at every length of the table, on both sides
// of the system's limit.
// The compose fuzz target holds the launcher to its model; the model is held
// to the table here, so that neither can drift from the rules alone.
TEST(ToolLine, TheFuzzModelGivesEachRequestOfTheTable) {
  for (uint32_t i = 0; i < kComposeCaseCount; i++) {
    const ComposeCase& c = kComposeCases[i];
    const std::string tail = String(c.tail);
    const size_t separator = tail.find(';');
    if (!c.started || separator == std::string::npos) continue;
    const std::string target = tail.substr(0, separator);
    const std::string name = tail.substr(separator + 1);
    const std::string directory = String(c.directory);
    const std::string desktop = String(c.desktop);
    CommandParts parts = {View(directory), View(target), View(desktop), View(name)};
    EXPECT_EQ(ModelCommand(ModelPathsOf(parts)), String(c.command)) << c.what;
  }
}

TEST(ToolLine, ComposesTheWholeCommandAtEveryLength) {
  for (uint32_t i = 0; i < kLengthCaseCount; i++) {
    const LengthCase& c = kLengthCases[i];
    uint32_t target = c.length - kFixedCommandBytes - static_cast<uint32_t>(kSetup.size()) -
                      static_cast<uint32_t>(kDesktop.size()) - c.name.length;
    std::string tail = std::string(target, 't') + ";" + String(c.name);
    std::string full = "shortcut /A:C /T:\"" + kSetup + kPathSeparator + std::string(target, 't') +
                       "\" /F:\"" + kDesktop + kPathSeparator + String(c.name) + "\"";
    ASSERT_EQ(full.size(), c.length) << c.what;
    SeamReset();
    ErrorSlot slot = 0;
    EXPECT_EQ(ToolLine(kSetup, tail, kDesktop, slot), full) << c.what;
    EXPECT_EQ(slot, 0) << c.what;
  }
}

TEST(BuildCommand, MakesTheComposedTextOnTheHeap) {
  SeamReset();
  ErrorSlot slot = 0;
  std::string directory = kSetup, desktop = kDesktop;
  CommandParts parts = {View(directory), View("a"), View(desktop), View("b")};
  Text command = BuildCommand(parts, slot);
  EXPECT_EQ(String(command), R"(shortcut /A:C /T:"C:\setup/a" /F:"C:\Users\user\Desktop/b")");
  EXPECT_EQ(slot, 0);
  ReleaseText(command);
}

TEST(BuildCommand, RecordsOutOfMemoryAndGivesAnEmptyText) {
  SeamReset();
  SeamFailAt(kSeamHeapAlloc, 1, 0);
  ErrorSlot slot = 0;
  CommandParts parts = {View("C:"), View("a"), View("D:"), View("b")};
  Text command = BuildCommand(parts, slot);
  EXPECT_EQ(command.bytes, nullptr);
  EXPECT_EQ(command.length, 0u);
  EXPECT_EQ(slot, 0x8000 | kFailOutOfMemory);
  ReleaseText(command);
}

} // namespace
