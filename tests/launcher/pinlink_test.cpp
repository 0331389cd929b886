// The whole run of pinlink: its system calls in their order, what each failure
// leaves behind, and the line that the tool receives.
//
// The stand-in tool lies next to this test as "shortcut", where a bare name is
// found first. It appends to shortcut.calls in its current directory, which it
// inherits from the test's scratch directory: the start-up flags, the
// show-window value and the length of its command line, each on a line of its
// own, then the command line itself.
#include "launcher/pinlink.h"
#include "platform/api.h"
#include "platform/posix/seam.h"
#include "tests/launcher/trace.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint32_t kNoFault = 0xFFFFFFFFu;
const char kUnchecked[] = "<unchecked>";

// The desktop path as the shell gives it, found outside the run under test.
std::string DesktopPath() {
  LPITEMIDLIST list = nullptr;
  char path[MAX_PATH] = {};
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list) != S_OK ||
      !SHGetPathFromIDListA(list, path))
    return "<no desktop>";
  return path;
}

// The record that the stand-in appends for a run with this command line.
std::string ToolRecord(const std::string& line) {
  return "1\n6\n" + std::to_string(line.size()) + "\n" + line;
}

TEST(RunPinlink, MakesItsCallsInOrderAndStartsTheToolAsRequested) {
  const std::vector<SeamCall> shellOnly = {kSeamSHGetSpecialFolderLocation,
                                           kSeamSHGetPathFromIDListA};
  const std::vector<SeamCall> upToDirectory = {
      kSeamSHGetSpecialFolderLocation, kSeamSHGetPathFromIDListA, kSeamGetCurrentDirectoryA};
  const std::vector<SeamCall> upToStart = {kSeamSHGetSpecialFolderLocation,
                                           kSeamSHGetPathFromIDListA, kSeamGetCurrentDirectoryA,
                                           kSeamCreateProcessA};
  const std::vector<SeamCall> all = {kSeamSHGetSpecialFolderLocation, kSeamSHGetPathFromIDListA,
                                     kSeamGetCurrentDirectoryA, kSeamCreateProcessA,
                                     kSeamWaitForSingleObject};
  // In the expected tool line, <cwd> and <desktop> stand for the scratch
  // directory and the desktop path.
  struct {
    const char* what;
    std::string tail;
    SeamCall faultCall;
    uint32_t faultCode;
    std::vector<SeamCall> calls;
    ErrorSlot slot;
    std::string toolLine; // empty: the tool must not have run
  } cases[] = {
      {"a request", R"(app\tool.exe;Tool.lnk)", kSeamCallCount, kNoFault, all, 0,
       R"(shortcut /A:C /T:"<cwd>\app\tool.exe" /F:"<desktop>\Tool.lnk")"},
      {"empty tail", "", kSeamCallCount, kNoFault, shellOnly, 0, ""},
      {"no separator", R"(app\tool.exe)", kSeamCallCount, kNoFault, shellOnly, 0, ""},
      {"desktop lookup fails",
       "a;b",
       kSeamSHGetSpecialFolderLocation,
       static_cast<uint32_t>(E_FAIL),
       {kSeamSHGetSpecialFolderLocation},
       0,
       ""},
      {"desktop lookup gives S_FALSE",
       "a;b",
       kSeamSHGetSpecialFolderLocation,
       1,
       {kSeamSHGetSpecialFolderLocation},
       0,
       ""},
      {"desktop path fails", "a;b", kSeamSHGetPathFromIDListA, 0, shellOnly, 0, ""},
      {"directory unreadable", "a;b", kSeamGetCurrentDirectoryA, ERROR_PATH_NOT_FOUND, all,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND)),
       R"(shortcut /A:C /T:"\a" /F:"<desktop>\b")"},
      {"no memory for the command", "a;b", kSeamHeapAlloc, 0, upToDirectory,
       0x8000 | kFailOutOfMemory, ""},
      {"tool cannot start", "a;b", kSeamCreateProcessA, ERROR_FILE_NOT_FOUND, upToStart,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_FILE_NOT_FOUND)), ""},
      // Without the wait the tool may not have written its record yet.
      {"a failed wait is passed over", "a;b", kSeamWaitForSingleObject, ERROR_INVALID_HANDLE, all,
       0, kUnchecked},
  };
  const std::string desktop = DesktopPath();
  for (const auto& c : cases) {
    ScratchCwd scratch;
    std::string expected;
    for (size_t i = 0; i < c.toolLine.size(); i++) {
      if (c.toolLine.compare(i, 5, "<cwd>") == 0) {
        expected += scratch.path().string();
        i += 4;
      } else if (c.toolLine.compare(i, 9, "<desktop>") == 0) {
        expected += desktop;
        i += 8;
      } else {
        expected += c.toolLine[i];
      }
    }
    SeamReset();
    if (c.faultCall != kSeamCallCount) SeamFailAt(c.faultCall, 1, c.faultCode);
    ErrorSlot slot = 0;
    RunPinlink(Text{c.tail.data(), static_cast<uint32_t>(c.tail.size())}, slot);
    EXPECT_EQ(Trace(), c.calls) << c.what;
    EXPECT_EQ(slot, c.slot) << c.what;
    if (c.toolLine != kUnchecked) {
      EXPECT_EQ(scratch.Read("shortcut.calls"), expected.empty() ? "" : ToolRecord(expected))
          << c.what;
    }
  }
}

// The command that starts is the composed one cut after its 256th byte.
TEST(RunPinlink, CutsALongCommandTo256BytesForTheTool) {
  ScratchCwd scratch;
  std::string tail = std::string(300, 't') + ";Tool.lnk";
  std::string full = "shortcut /A:C /T:\"" + scratch.path().string() + "\\" +
                     std::string(300, 't') + "\" /F:\"" + DesktopPath() + "\\Tool.lnk\"";
  SeamReset();
  ErrorSlot slot = 0;
  RunPinlink(Text{tail.data(), static_cast<uint32_t>(tail.size())}, slot);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(scratch.Read("shortcut.calls"), ToolRecord(full.substr(0, 256)));
}

} // namespace
