// SPDX-License-Identifier: Zlib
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
#include "tests/cases/commandline.h"
#include "tests/launcher/trace.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t kNoFault = 0xFFFFFFFFu;
const char kUnchecked[] = "<unchecked>";

// The desktop path as the shell gives it, found outside the run under test.
std::string DesktopPath() {
  LPITEMIDLIST list = nullptr;
  WCHAR wide[MAX_PATH] = {};
  char path[3 * MAX_PATH] = {};
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list) != S_OK ||
      !SHGetPathFromIDListW(list, wide) ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, sizeof path, nullptr, nullptr) == 0)
    return "<no desktop>";
  return path;
}

// The record that the stand-in appends for a run with this command line.
std::string ToolRecord(const std::string& line) {
  return "1\n6\n" + std::to_string(line.size()) + "\n" + line;
}

TEST(RunPinlink, MakesItsCallsInOrderAndStartsTheToolAsRequested) {
  const std::vector<SeamCall> shellOnly = {kSeamSHGetSpecialFolderLocation, kSeamGetACP,
                                           kSeamSHGetPathFromIDListW, kSeamWideCharToMultiByte};
  std::vector<SeamCall> upToDirectory = shellOnly;
  upToDirectory.push_back(kSeamGetCurrentDirectoryA);
  std::vector<SeamCall> upToStart = upToDirectory;
  upToStart.push_back(kSeamCreateProcessA);
  std::vector<SeamCall> all = upToStart;
  all.push_back(kSeamWaitForSingleObject);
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
       R"(shortcut /A:C /T:"<cwd>/app\tool.exe" /F:"<desktop>/Tool.lnk")"},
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
      {"desktop path fails",
       "a;b",
       kSeamSHGetPathFromIDListW,
       0,
       {kSeamSHGetSpecialFolderLocation, kSeamGetACP, kSeamSHGetPathFromIDListW},
       0,
       ""},
      {"the code page cannot hold the desktop", "a;b", kSeamWideCharToMultiByte,
       ERROR_NO_UNICODE_TRANSLATION, shellOnly, 0, ""},
      // Without the directory the target would be taken from the drive's root.
      {"directory unreadable", "a;b", kSeamGetCurrentDirectoryA, ERROR_PATH_NOT_FOUND,
       upToDirectory, static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND)), ""},
      {"directory read gives nothing", "a;b", kSeamGetCurrentDirectoryA, ERROR_SUCCESS,
       upToDirectory, 0x8000 | kFailPathAccess, ""},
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

// Only a path whose last byte is a backslash is walked, once, from its start,
// byte by byte through the code page's lead-byte test: after the directory is
// read and before the tool starts. Natively no byte is a lead byte, and the
// separator that joins is "/", so only a part's own backslash is walked.
TEST(RunPinlink, WalksAPathByCharactersOnlyWhereItEndsInABackslash) {
  const std::string desktop = DesktopPath();
  struct {
    const char* tail;
    size_t fromDirectory; // bytes of the directory walked: all or none
    size_t fromDesktop;
    size_t more; // the joining backslashes and the bytes of the parts
  } cases[] = {
      {"a;b", 0, 0, 0},
      {";Tool.lnk", 0, 0, 0},
      {R"(docs\;Docs.lnk)", 1, 0, 6},
      // The piece's run before the mark is walked three times: for the
      // request's reading, the form of the target and the path; then the
      // whole path, which ends in the caller's backslash (the group is left
      // open).
      {R"("docs\";Docs.lnk)", 1, 0, 21},
      {R"(a;Apps\)", 0, 1, 6},
      {";", 0, 0, 0},
  };
  for (const auto& c : cases) {
    ScratchCwd scratch;
    SeamReset();
    ErrorSlot slot = 0;
    RunPinlink(Text{c.tail, static_cast<uint32_t>(std::strlen(c.tail))}, slot);
    EXPECT_EQ(slot, 0) << c.tail;
    const size_t walked =
        c.fromDirectory * scratch.path().string().size() + c.fromDesktop * desktop.size() + c.more;
    EXPECT_EQ(SeamCalls(kSeamIsDBCSLeadByte), walked) << c.tail;
    std::vector<SeamCall> calls = {kSeamSHGetSpecialFolderLocation, kSeamGetACP,
                                   kSeamSHGetPathFromIDListW, kSeamWideCharToMultiByte,
                                   kSeamGetCurrentDirectoryA};
    if (walked > 0) calls.push_back(kSeamIsDBCSLeadByte);
    calls.push_back(kSeamCreateProcessA);
    calls.push_back(kSeamWaitForSingleObject);
    EXPECT_EQ(Trace(), calls) << c.tail;
  }
}

// The whole command reaches the tool up to the system's limit; past it the
// tool is not started and the failure is recorded.
TEST(RunPinlink, StartsTheWholeCommandUpToTheSystemsLimit) {
  const std::string desktop = DesktopPath();
  for (uint32_t i = 0; i < kLengthCaseCount; i++) {
    const LengthCase& c = kLengthCases[i];
    ScratchCwd scratch;
    const std::string cwd = scratch.path().string();
    const std::string name(c.name.bytes, c.name.length);
    std::string target(c.length - kFixedCommandBytes - cwd.size() - desktop.size() - name.size(),
                       't');
    std::string tail = target + ";" + name;
    std::string full = "shortcut /A:C /T:\"" + cwd + kPathSeparator + target + "\" /F:\"" +
                       desktop + kPathSeparator + name + "\"";
    ASSERT_EQ(full.size(), c.length) << c.what;
    SeamReset();
    ErrorSlot slot = 0;
    RunPinlink(Text{tail.data(), static_cast<uint32_t>(tail.size())}, slot);
    EXPECT_EQ(slot, c.started ? 0 : 0x8000 | kFailBadCall) << c.what;
    EXPECT_EQ(SeamCalls(kSeamCreateProcessA), c.started ? 1u : 0u) << c.what;
    EXPECT_EQ(scratch.Read("shortcut.calls"), c.started ? ToolRecord(full) : "") << c.what;
  }
}

// A working directory longer than MAX_PATH is read again whole: the tool gets
// the exact target.
TEST(RunPinlink, ALongWorkingDirectoryGivesTheExactTarget) {
  ScratchCwd scratch;
  std::string cwd = scratch.path().string();
  std::vector<std::string> names = {std::string(200, 'a'), std::string(200, 'b')};
  for (const std::string& name : names) {
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
    cwd += "/" + name;
  }
  ASSERT_GT(cwd.size(), 259u);
  SeamReset();
  ErrorSlot slot = 0;
  const std::string tail = R"(app\tool.exe;Tool.lnk)";
  RunPinlink(Text{tail.data(), static_cast<uint32_t>(tail.size())}, slot);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(SeamCalls(kSeamGetCurrentDirectoryA), 2u);
  std::ifstream in("shortcut.calls", std::ios::binary);
  std::string calls(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(calls, ToolRecord("shortcut /A:C /T:\"" + cwd + R"(/app\tool.exe" /F:")" +
                              DesktopPath() + R"(/Tool.lnk")"));
}

} // namespace
