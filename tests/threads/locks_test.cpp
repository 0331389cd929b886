// SPDX-License-Identifier: Zlib
// CallLock, OpenLock and ChannelTableLock with several threads at once.
//
// The programs run one thread, but the locks are what keeps the process-wide
// state (the saved error mode, the channel table) consistent, and they must do
// so whoever calls. Here several threads make guarded calls and channel
// operations at the same time; the results show whether the state stayed
// whole, and under ThreadSanitizer every unordered access is reported.
#include "frame/guard.h"
#include "marker/channels.h"
#include "marker/table.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kThreads = 4;

// Plain data, touched only inside guarded calls: CallLock alone keeps the
// threads apart.
int gInside = 0;
int gOverlaps = 0;
uint32_t gCalls = 0;

UINT WINAPI CountedCall(DWORD code) {
  if (gInside++ != 0) gOverlaps++;
  gCalls++;
  UINT mode = GetErrorMode();
  SetLastError(code);
  gInside--;
  return mode;
}

TEST(CallLock, KeepsConcurrentGuardedCallsApartAndTheErrorModeWhole) {
  const int rounds = 5000;
  UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  std::atomic<int> wrongMode{0};
  std::atomic<int> wrongOutcome{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < rounds; i++) {
        // Each thread's last-error code is its own: the outcome follows the
        // code this thread's call left, whatever the others do meanwhile.
        DWORD code = (t + i) % 2 == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        Guarded<UINT> call = GuardedCall(CountedCall, code);
        if (call.result != 0x8001u) wrongMode++;
        if (call.failed != (code != ERROR_SUCCESS)) wrongOutcome++;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(gOverlaps, 0);
  EXPECT_EQ(gCalls, static_cast<uint32_t>(kThreads * rounds));
  EXPECT_EQ(wrongMode, 0);
  EXPECT_EQ(wrongOutcome, 0);
  EXPECT_EQ(GetErrorMode(), SEM_NOGPFAULTERRORBOX) << "every call gave back the mode it found";
  EXPECT_EQ(gCallLock.word, 0);
  SetErrorMode(before);
}

class ChannelThreads : public testing::Test {
protected:
  void TearDown() override {
    EXPECT_EQ(CloseAllChannels(), 0);
    EXPECT_EQ(gOpenLock.word, 0);
    EXPECT_EQ(gChannelTableLock.word, 0);
    EXPECT_EQ(gCallLock.word, 0);
  }

  static Text TextOf(const std::string& s) {
    return Text{s.data(), static_cast<uint32_t>(s.size())};
  }

  std::string Get(const std::string& name) const { return dir_.Read(name); }

  // The threads open their channels by relative names, so each test runs in a
  // directory of its own.
  ScratchCwd dir_;
};

TEST_F(ChannelThreads, EachThreadWritesItsOwnChannelWhileTheOthersDoTheSame) {
  const int rounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      const uint16_t number = static_cast<uint16_t>(t + 1);
      const std::string name = "thread" + std::to_string(t) + ".flg";
      for (int i = 0; i < rounds; i++) {
        ErrorSlot slot = 0;
        const std::string text = "round " + std::to_string(i);
        OpenChannel(slot, number, TextOf(name), kModeOutput, 128);
        WriteText(slot, number, TextOf(text));
        WriteLineEnd(slot, number);
        CloseChannel(slot, number);
        if (slot != 0) failures++;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(gChannelTable.head, nullptr);
  for (int t = 0; t < kThreads; t++)
    EXPECT_EQ(Get("thread" + std::to_string(t) + ".flg"),
              "round " + std::to_string(rounds - 1) + "\r\n");
}

TEST_F(ChannelThreads, OfThreadsOpeningOneNumberAtOnceExactlyOneGetsIt) {
  const int rounds = 100;
  const uint16_t number = 7;
  for (int round = 0; round < rounds; round++) {
    std::atomic<int> opened{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([&, t] {
        const std::string name = "race" + std::to_string(t) + ".flg";
        while (!go) {
        }
        ErrorSlot slot = 0;
        OpenChannel(slot, number, TextOf(name), kModeOutput, 128);
        if (slot == 0) opened++;
      });
    go = true;
    for (std::thread& thread : threads)
      thread.join();
    ASSERT_EQ(opened, 1) << "round " << round;
    ASSERT_NE(gChannelTable.head, nullptr);
    EXPECT_EQ(gChannelTable.head->next, nullptr);
    ErrorSlot slot = 0;
    CloseChannel(slot, number);
    EXPECT_EQ(slot, 0);
  }
}

} // namespace
