// SPDX-License-Identifier: Zlib
// Guarded calls: classification, error mode, CallLock, and failure recording.
#include "frame/guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A stand-in for a system function: leaves a chosen code as last error (or
// none at all) and returns a chosen result, noting the error mode it ran under.
DWORD gCodeToLeave = 0;
bool gLeaveCode = true;
UINT gModeDuringCall = 0;
int gCalls = 0;

BOOL WINAPI FakeCall(BOOL result) {
  gCalls++;
  gModeDuringCall = GetErrorMode();
  if (gLeaveCode) SetLastError(gCodeToLeave);
  return result;
}

TEST(GuardedCall, ClassifiesByTheLastErrorCodeAlone) {
  struct {
    DWORD code;
    bool failed;
  } cases[] = {
      {0, false},  {1, true},   {2, true},    {5, true},    {32, true},   {39, true},
      {40, false}, {87, false}, {112, false}, {183, false}, {193, false}, {0xFFFFFFFFu, false},
  };
  gLeaveCode = true;
  for (const auto& c : cases) {
    for (BOOL result : {TRUE, FALSE}) {
      gCodeToLeave = c.code;
      gCalls = 0;
      Guarded<BOOL> outcome = GuardedCall(FakeCall, result);
      EXPECT_EQ(gCalls, 1);
      EXPECT_EQ(outcome.result, result);
      EXPECT_EQ(outcome.failed, c.failed) << "code " << c.code << " result " << result;
      if (outcome.failed) {
        EXPECT_NE(outcome.kind, 0);
      }
    }
  }
}

TEST(GuardedCall, EveryFailingCodeHasItsOwnNonZeroKind) {
  for (DWORD code = 1; code <= 39; code++)
    EXPECT_NE(FailureKindOf(code), 0) << code;
  EXPECT_EQ(FailureKindOf(0), 0);
  EXPECT_EQ(FailureKindOf(40), 0);
}

TEST(GuardedCall, AStaleCodeFromAnEarlierCallIsNotTakenForTheFunctionsOwn) {
  // The function succeeds without touching the last-error code, as most
  // system functions do, right after an earlier call left ERROR_INVALID_HANDLE.
  SetLastError(ERROR_INVALID_HANDLE);
  gLeaveCode = false;
  Guarded<BOOL> outcome = GuardedCall(FakeCall, TRUE);
  gLeaveCode = true;
  EXPECT_FALSE(outcome.failed);
}

TEST(GuardedCall, RunsUnderExactly8001AndRestoresTheModeAfterSuccessAndFailure) {
  for (DWORD code : {DWORD{0}, DWORD{5}}) {
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    gCodeToLeave = code;
    GuardedCall(FakeCall, TRUE);
    EXPECT_EQ(gModeDuringCall, 0x8001u);
    EXPECT_EQ(GetErrorMode(), UINT{SEM_NOGPFAULTERRORBOX});
  }
  SetErrorMode(0);
}

TEST(GuardedCall, HoldsCallLockOnlyDuringTheCall) {
  struct Probe {
    static BOOL WINAPI SeeLock(BOOL) { return gCallLock.word == -1; }
  };
  EXPECT_TRUE(GuardedCall(Probe::SeeLock, TRUE).result);
  EXPECT_EQ(gCallLock.word, 0);
}

TEST(GuardedCall, SpinsWhileAnotherThreadHoldsCallLock) {
  TakeLock(gCallLock);
  std::atomic<bool> done{false};
  gCodeToLeave = 0;
  std::thread caller([&] {
    GuardedCall(FakeCall, TRUE);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  ReleaseLock(gCallLock);
  caller.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(gCallLock.word, 0);
}

TEST(RecordFailure, KeepsTheMostRecentFailureWithTheMarkerBit) {
  ErrorSlot slot = 0;
  RecordFailure(slot, kFailFileNotFound);
  EXPECT_EQ(slot, 0x8000 | kFailFileNotFound);
  RecordFailure(slot, kFailDiskFull);
  EXPECT_EQ(slot, 0x8000 | kFailDiskFull);
  RecordFailure(slot, 0);
  EXPECT_EQ(slot, 0x8033);
  RecordFailure(slot, 255);
  EXPECT_EQ(slot, 0x80FF);
}

} // namespace
