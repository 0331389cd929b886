// SPDX-License-Identifier: Zlib
// The shared fault seam's clearing and disarming: a fault armed in one case
// must not fire in the next. Which call an armed fault hits, and that it hits
// once, the layer's and the tool's fault tests show through the seam itself.
#include "platform/fault_seam.h"

#include <gtest/gtest.h>

namespace {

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

} // namespace
