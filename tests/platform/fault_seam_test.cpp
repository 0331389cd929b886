// SPDX-License-Identifier: Zlib
// The shared fault seam's counter: which call an arming makes fail, that a
// disarmed or cleared seam fails none, and that among threads exactly one
// call gets the fault.
#include "platform/fault_seam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The calls made before the arming, the nth armed, and the call (counted from
// the first one) that must fail; 0 when none does.
TEST(FaultSeam, TheNthCallFromTheArmingFailsWithItsCodeOnce) {
  const struct {
    uint32_t before, nth, fails;
  } cases[] = {{0, 1, 1}, {0, 3, 3}, {5, 1, 6}, {5, 2, 7}, {4, 0, 0}};
  for (const auto& c : cases) {
    FaultSeam seam = {};
    uint32_t code = 0;
    for (uint32_t i = 0; i < c.before; i++)
      ASSERT_FALSE(FaultSeamHit(&seam, &code));
    FaultSeamArm(&seam, c.nth, 28);
    for (uint32_t call = c.before + 1; call <= c.before + 10; call++) {
      code = 0;
      EXPECT_EQ(FaultSeamHit(&seam, &code), call == c.fails) << c.before << " " << c.nth;
      EXPECT_EQ(code, call == c.fails ? 28u : 0u);
    }
    EXPECT_EQ(FaultSeamCalls(&seam), c.before + 10);
  }
}

TEST(FaultSeam, DisarmingAndClearingLeaveNoFault) {
  FaultSeam seam = {};
  uint32_t code = 0;
  FaultSeamArm(&seam, 2, 5);
  FaultSeamArm(&seam, 0, 5);
  for (int i = 0; i < 4; i++)
    EXPECT_FALSE(FaultSeamHit(&seam, &code));
  FaultSeamArm(&seam, 1, 5);
  FaultSeamClear(&seam);
  EXPECT_EQ(FaultSeamCalls(&seam), 0u);
  EXPECT_FALSE(FaultSeamHit(&seam, &code));
  EXPECT_EQ(code, 0u);
}

TEST(FaultSeam, AmongThreadsExactlyOneCallFails) {
  FaultSeam seam = {};
  const uint32_t kThreads = 8, kEach = 2000;
  FaultSeamArm(&seam, kThreads * kEach / 2, 9);
  std::atomic<uint32_t> failed{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; t++)
    threads.emplace_back([&] {
      for (uint32_t i = 0; i < kEach; i++) {
        uint32_t code = 0;
        if (FaultSeamHit(&seam, &code)) failed += code == 9 ? 1 : 100;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failed.load(), 1u);
  EXPECT_EQ(FaultSeamCalls(&seam), kThreads * kEach);
}

} // namespace
