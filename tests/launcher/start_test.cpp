// SPDX-License-Identifier: Zlib
// The start of the tool. ReadCurrentDirectory: the text as the system gives it,
// a directory of any length read whole, and every way in which the directory
// counts as unreadable. LaunchChild: which starts are recorded as failed, and
// when it waits.
#include "launcher/pinlink.h"
#include "platform/posix/seam.h"
#include "tests/launcher/trace.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t kNoFault = 0xFFFFFFFFu;

// Reads the directory; the text, or "<unreadable>" when the read gave none.
std::string Read(ErrorSlot& slot) {
  DirectoryBuffer buffer;
  Text directory = {"<untouched>", 11};
  bool read = ReadCurrentDirectory(buffer, &directory, slot);
  std::string got = read ? std::string(directory.bytes, directory.length) : "<unreadable>";
  if (!read) {
    EXPECT_EQ(std::string(directory.bytes, directory.length), "<untouched>");
  }
  ReleaseDirectoryBuffer(buffer);
  return got;
}

// A chain of subfolders below the current directory that makes the current
// directory exactly length bytes long. It is entered one relative step at a
// time, so that no step meets the system's limit on a path, and it is left and
// removed the same way.
class DeepDirectory {
public:
  DeepDirectory(const std::string& from, size_t length) : path_(from) {
    while (path_.size() + 1 < length) {
      size_t remaining = length - path_.size();
      size_t step = std::min<size_t>(200, remaining - 1);
      if (remaining - 1 - step == 1) step--; // a last step needs a slash and a byte
      names_.push_back(std::string(step, 'd'));
      EXPECT_EQ(mkdir(names_.back().c_str(), 0700), 0);
      EXPECT_EQ(chdir(names_.back().c_str()), 0);
      path_ += "/" + names_.back();
    }
  }
  ~DeepDirectory() {
    for (size_t i = names_.size(); i > 0; i--) {
      EXPECT_EQ(chdir(".."), 0);
      EXPECT_EQ(rmdir(names_[i - 1].c_str()), 0);
    }
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::vector<std::string> names_;
};

TEST(ReadCurrentDirectory, GivesTheDirectoryAndRecordsNothing) {
  ScratchCwd scratch;
  SeamReset();
  ErrorSlot slot = 0;
  EXPECT_EQ(Read(slot), scratch.path().string());
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(SeamCalls(kSeamGetCurrentDirectoryA), 1u);
}

// The buffer holds 259 bytes and the zero. A longer directory makes the call
// return the size it needs; it is read a second time into a block of that size
// and comes back whole, far beyond MAX_PATH and the system's PATH_MAX too.
TEST(ReadCurrentDirectory, ADirectoryThatDoesNotFitIsReadAgainWhole) {
  ScratchCwd scratch;
  ASSERT_LT(scratch.path().string().size(), 200u) << "the scratch directory lies too deep";
  struct {
    size_t length;
    uint32_t calls;
  } cases[] = {{259, 1}, {260, 2}, {261, 2}, {400, 2}, {5000, 2}};
  for (const auto& c : cases) {
    DeepDirectory deep(scratch.path().string(), c.length);
    ASSERT_EQ(deep.path().size(), c.length);
    SeamReset();
    ErrorSlot slot = 0;
    EXPECT_EQ(Read(slot), deep.path()) << c.length;
    EXPECT_EQ(slot, 0) << c.length;
    EXPECT_EQ(SeamCalls(kSeamGetCurrentDirectoryA), c.calls) << c.length;
  }
}

// A failure by the last-error code is recorded with its own kind; a call that
// returns 0 while leaving a code of 40 or more still filled nothing, so it is
// unreadable too. In a long directory the second read can fail the same ways,
// and the block for it may not be had.
TEST(ReadCurrentDirectory, UnreadableGivesNoTextAndRecords) {
  struct {
    size_t length; // 0: the scratch directory itself
    SeamCall call;
    uint32_t nth;
    uint32_t code;
    ErrorSlot slot;
  } cases[] = {
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_PATH_NOT_FOUND,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND))},
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_ACCESS_DENIED,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_ACCESS_DENIED))},
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_INVALID_PARAMETER, 0x8000 | kFailPathAccess},
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_SUCCESS, 0x8000 | kFailPathAccess},
      {300, kSeamGetCurrentDirectoryA, 2, ERROR_PATH_NOT_FOUND,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND))},
      {300, kSeamGetCurrentDirectoryA, 2, ERROR_SUCCESS, 0x8000 | kFailPathAccess},
      {300, kSeamHeapAlloc, 1, kNoFault, 0x8000 | kFailOutOfMemory},
  };
  for (const auto& c : cases) {
    ScratchCwd scratch;
    DeepDirectory deep(scratch.path().string(), c.length);
    SeamReset();
    SeamFailAt(c.call, c.nth, c.code == kNoFault ? 0 : c.code);
    ErrorSlot slot = 0;
    EXPECT_EQ(Read(slot), "<unreadable>") << c.length << " " << c.code;
    EXPECT_EQ(slot, c.slot) << c.length << " " << c.code;
  }
}

// "true" stands on PATH, so these starts really run a program and end.
TEST(LaunchChild, RecordsFailedStartsAndWaitsOnlyForAStartedChild) {
  const std::vector<SeamCall> startOnly = {kSeamCreateProcessA};
  const std::vector<SeamCall> startAndWait = {kSeamCreateProcessA, kSeamWaitForSingleObject};
  struct {
    const char* what;
    const char* command;
    uint16_t style;
    uint32_t startFault; // last-error code of a failed CreateProcessA, or kNoFault
    uint32_t waitFault;  // the same for WaitForSingleObject
    ErrorSlot slot;
    std::vector<SeamCall> calls;
  } cases[] = {
      {"started and waited for", "true", 0x8006, kNoFault, kNoFault, 0, startAndWait},
      {"started, no wait asked", "true", 0x0006, kNoFault, kNoFault, 0, startOnly},
      {"a failed wait is passed over", "true", 0x8006, kNoFault, ERROR_INVALID_HANDLE, 0,
       startAndWait},
      {"no such program", "no-such-program-here", 0x8006, kNoFault, kNoFault,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_FILE_NOT_FOUND)), startOnly},
      {"start fails by its code", "true", 0x8006, ERROR_ACCESS_DENIED, kNoFault,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_ACCESS_DENIED)), startOnly},
      // The code alone would count this as a success; the FALSE result says no
      // process exists, so it is recorded all the same and nothing is waited for.
      {"no program, code of 40 or more", "true", 0x8006, ERROR_BAD_EXE_FORMAT, kNoFault,
       0x8000 | kFailFileNotFound, startOnly},
      {"no program, code left at 0", "true", 0x8006, ERROR_SUCCESS, kNoFault,
       0x8000 | kFailFileNotFound, startOnly},
  };
  for (const auto& c : cases) {
    SeamReset();
    if (c.startFault != kNoFault) SeamFailAt(kSeamCreateProcessA, 1, c.startFault);
    if (c.waitFault != kNoFault) SeamFailAt(kSeamWaitForSingleObject, 1, c.waitFault);
    ErrorSlot slot = 0;
    std::string line = c.command;
    LaunchChild(line.data(), static_cast<uint32_t>(line.size()), c.style, slot);
    EXPECT_EQ(slot, c.slot) << c.what;
    EXPECT_EQ(Trace(), c.calls) << c.what;
  }
}

// The system's limit on a command line is 32,767 characters with the zero: a
// command one byte longer than the longest that fits is not started at all,
// and the failure is recorded as a bad call.
TEST(LaunchChild, StartsNothingPastTheSystemsLimit) {
  const uint32_t limit = kCommandLineLimit;
  for (uint32_t length : {limit - 1, limit, limit + 1000}) {
    SCOPED_TRACE(length);
    std::string line = "true" + std::string(length - 4, ' ');
    SeamReset();
    ErrorSlot slot = 0;
    LaunchChild(line.data(), length, 0x8006, slot);
    const bool fits = length < kCommandLineLimit;
    EXPECT_EQ(slot, fits ? 0 : 0x8000 | kFailBadCall);
    EXPECT_EQ(SeamCalls(kSeamCreateProcessA), fits ? 1u : 0u);
  }
}

// Every argument of the start and the wait, as the layer's seam recorded them:
// the layer itself ignores several of them, so only the record shows them.
TEST(LaunchChild, StartsWithExactlyTheArgumentsOfAWindowlessLaunchAndWaitsOnThatProcess) {
  for (uint16_t style : {uint16_t{0x8006}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(style);
    SeamReset();
    ErrorSlot slot = 0;
    char command[] = "true /A:C";
    LaunchChild(command, sizeof command - 1, style, slot);
    EXPECT_EQ(slot, 0);
    const SeamStartRecord& r = SeamStarts();
    ASSERT_EQ(r.starts, 1u);
    EXPECT_FALSE(r.application);
    EXPECT_EQ(std::string(r.line), command);
    EXPECT_EQ(r.lineLength, sizeof command - 1);
    EXPECT_FALSE(r.processAttributes);
    EXPECT_FALSE(r.threadAttributes);
    EXPECT_EQ(r.inheritHandles, FALSE);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_FALSE(r.environment);
    EXPECT_FALSE(r.directory);
    // The start-up record: its size, STARTF_USESHOWWINDOW and the show value,
    // and every other byte zero (no desktop, title, position or handles).
    ASSERT_TRUE(r.startup);
    STARTUPINFOA expected = {};
    // The record's own size: 68 bytes on a 32-bit system, where the platform
    // header checks it, and larger with this build's wider pointers.
    expected.cb = sizeof expected;
    expected.dwFlags = STARTF_USESHOWWINDOW;
    expected.wShowWindow = static_cast<WORD>(style & 0x7FFF);
    EXPECT_EQ(std::memcmp(&r.startupInfo, &expected, sizeof expected), 0);
    // The process record is given, and zeroed before the call.
    ASSERT_TRUE(r.process);
    const PROCESS_INFORMATION zero = {};
    EXPECT_EQ(std::memcmp(&r.before, &zero, sizeof zero), 0);
    // One wait, without a time limit, on the process that was started.
    ASSERT_NE(r.started, nullptr);
    EXPECT_EQ(r.waits, 1u);
    EXPECT_EQ(r.waitHandle, r.started);
    EXPECT_EQ(r.waitMilliseconds, INFINITE);
  }
}

} // namespace
