// SPDX-License-Identifier: Zlib
// Unit tests of the text before a zero.
#include "frame/text.h"

#include <gtest/gtest.h>

#include <cstring>

// Every place of the zero in a buffer, with bytes whose top bit is set around
// it (they must not pass for a zero): the text ends at the zero.
TEST(TextBeforeZero, EndsAtTheFirstZeroWithBytesOfEveryKindAround) {
  for (unsigned char fill : {0x01u, 0x7Fu, 0x80u, 0xFFu}) {
    for (uint32_t zero = 0; zero < 40; zero++) {
      char buffer[40];
      std::memset(buffer, fill, sizeof buffer);
      buffer[zero] = 0;
      if (zero + 1 < sizeof buffer) buffer[zero + 1] = 0;
      Text text = TextBeforeZero(buffer);
      EXPECT_EQ(text.bytes, buffer);
      EXPECT_EQ(text.length, zero) << "fill " << int(fill) << ", zero at " << zero;
    }
  }
}
