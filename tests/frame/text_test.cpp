// SPDX-License-Identifier: Zlib
// Unit tests of the text before a zero: by bytes, and by words within a buffer.
#include "frame/text.h"

#include <gtest/gtest.h>

#include <cstring>

// Every place of the zero in a buffer, before, inside and after whole words,
// with bytes whose top bit is set around it (they must not pass for a zero),
// and every limit: the text ends at the zero or at the limit, whichever comes
// first, and both forms agree.
TEST(TextBeforeZero, EndsAtTheFirstZeroOrTheLimitWithBytesOfEveryKindAround) {
  for (unsigned char fill : {0x01u, 0x7Fu, 0x80u, 0xFFu}) {
    for (uint32_t zero = 0; zero < 40; zero++) {
      char buffer[40];
      std::memset(buffer, fill, sizeof buffer);
      buffer[zero] = 0;
      if (zero + 1 < sizeof buffer) buffer[zero + 1] = 0;
      EXPECT_EQ(TextBeforeZero(buffer).length, zero);
      for (uint32_t limit = 0; limit <= sizeof buffer; limit++) {
        Text text = TextBeforeZero(buffer, limit);
        EXPECT_EQ(text.bytes, buffer);
        EXPECT_EQ(text.length, zero < limit ? zero : limit)
            << "fill " << int(fill) << ", zero at " << zero << ", limit " << limit;
      }
    }
  }
}
