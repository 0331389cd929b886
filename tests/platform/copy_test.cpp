// SPDX-License-Identifier: Zlib
// The one byte copier: every length through each of its steps, at every
// offset, and nothing written behind the copy.
#include "platform/copy.h"

#include <gtest/gtest.h>

#include <string.h>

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

} // namespace
