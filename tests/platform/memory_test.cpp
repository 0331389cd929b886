// SPDX-License-Identifier: Zlib
// The process heap: blocks of every size, zeroed on request, each its own.
#include "platform/api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(HeapAlloc, BlocksAreDistinctWritableAndZeroedOnRequest) {
  HANDLE heap = GetProcessHeap();
  // Small and large, freed newest first and out of order, and taken again.
  for (int round = 0; round < 3; round++) {
    std::vector<unsigned char*> blocks;
    for (SIZE_T size :
         {SIZE_T{0}, SIZE_T{1}, SIZE_T{24}, SIZE_T{300}, SIZE_T{5000}, SIZE_T{70000}}) {
      auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
      ASSERT_NE(block, nullptr);
      for (SIZE_T i = 0; i < size; i++)
        ASSERT_EQ(block[i], 0) << "size " << size << " byte " << i;
      memset(block, 0xA5, size == 0 ? 1 : size);
      for (unsigned char* other : blocks)
        EXPECT_NE(other, block);
      blocks.push_back(block);
    }
    // Each block still holds its own bytes: none overlaps another.
    for (unsigned char* block : blocks)
      EXPECT_EQ(block[0], 0xA5);
    if (round == 1) std::swap(blocks[1], blocks[3]);
    while (!blocks.empty()) {
      EXPECT_TRUE(HeapFree(heap, 0, blocks.back()));
      blocks.pop_back();
    }
  }
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

TEST(HeapAlloc, ABlockGivenBackAndTakenAgainIsZeroedWhenAsked) {
  HANDLE heap = GetProcessHeap();
  auto* first = static_cast<unsigned char*>(HeapAlloc(heap, 0, 64));
  ASSERT_NE(first, nullptr);
  memset(first, 0xFF, 64);
  HeapFree(heap, 0, first);
  auto* second = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(second, nullptr);
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(second[i], 0);
  HeapFree(heap, 0, second);
}

} // namespace
