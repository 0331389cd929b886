// SPDX-License-Identifier: Zlib
// LaunchChild: which starts are recorded as failed, and when it waits.
#include "launcher/launch.h"
#include "platform/posix/seam.h"
#include "tests/launcher/trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t kNoFault = 0xFFFFFFFFu;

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
