// SPDX-License-Identifier: Zlib
// The one byte copier: every length through each of its steps, at every
// offset, and nothing written behind the copy; and the one number writer.
#include "platform/copy.h"
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>

namespace {

// Lengths 0 to 40 pass through the wide step, the eight-byte step and the
// single bytes in each combination; the offsets move source and target off
// their alignment independently.
TEST(CopyBytes, CopiesEveryLengthAtEveryOffsetAndNoMore) {
  char source[64];
  for (size_t i = 0; i < sizeof source; i++)
    source[i] = static_cast<char>('A' + i % 50);
  for (size_t length = 0; length <= 40; length++) {
    for (size_t from = 0; from < 8; from++) {
      for (size_t to = 0; to < 8; to++) {
        char out[64];
        memset(out, '#', sizeof out);
        char* end = CopyBytes(out + to, source + from, length);
        EXPECT_EQ(end, out + to + length) << length << " " << from << " " << to;
        EXPECT_EQ(memcmp(out + to, source + from, length), 0) << length << " " << from << " " << to;
        for (size_t i = 0; i < sizeof out; i++) {
          if (i < to || i >= to + length) {
            ASSERT_EQ(out[i], '#') << length << " " << i;
          }
        }
      }
    }
  }
}

// Each number of digits, the edges where one more digit starts, and the
// largest value: the digits in order, and nothing written behind them.
TEST(PutDecimal, WritesEveryDigitAndNothingBehind) {
  const unsigned long cases[] = {0, 7, 9, 10, 99, 100, 4294967295u, ULONG_MAX / 10, ULONG_MAX};
  for (unsigned long value : cases) {
    const std::string text = std::to_string(value);
    SCOPED_TRACE(text);
    char out[24];
    memset(out, '#', sizeof out);
    char* end = PutDecimal(out, value);
    ASSERT_EQ(static_cast<size_t>(end - out), text.size());
    EXPECT_EQ(std::string(out, text.size()), text);
    EXPECT_EQ(*end, '#');
  }
}

} // namespace
