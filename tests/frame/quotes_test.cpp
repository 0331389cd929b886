// SPDX-License-Identifier: Zlib
// The one reading of quotation marks: the tool's arguments from its command
// line, every row of the table's tool section, and the group carried from one
// text into the next.
#include "frame/quotes.h"
#include "tests/cases/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments(const std::string& tail) {
  std::string out(tail.size() + 64, '\0');
  char* args[64];
  const int count =
      ReadArguments(Text{tail.data(), static_cast<uint32_t>(tail.size())}, &out[0], args, 64);
  if (count < 0) return {"<too many>"};
  return std::vector<std::string>(args, args + count);
}

TEST(ReadArguments, GivesEachToolLineOfTheTable) {
  for (uint32_t i = 0; i < kToolLineCaseCount; i++) {
    const ToolLineCase& c = kToolLineCases[i];
    std::vector<std::string> expected;
    for (uint32_t a = 0; a < c.argumentCount; a++)
      expected.emplace_back(c.arguments[a].bytes, c.arguments[a].length);
    EXPECT_EQ(Arguments(std::string(c.line.bytes, c.line.length)), expected) << c.what;
  }
}

TEST(ReadArguments, RefusesMoreThanItHasRoomFor) {
  std::string tail;
  for (int i = 0; i < 65; i++)
    tail += "x ";
  EXPECT_EQ(Arguments(tail), std::vector<std::string>{"<too many>"});
}

// A group open at the end of one text goes on in the next: pinlink decides on
// its target and its name as one request.
TEST(GroupLeftOpen, CarriesTheGroupAcrossTexts) {
  EXPECT_TRUE(GroupLeftOpen(Text{"\"a", 2}, false));
  EXPECT_FALSE(GroupLeftOpen(Text{"b\"", 2}, true));
  EXPECT_TRUE(GroupLeftOpen(Text{"b\\\"", 3}, true));
  // "" inside a group is a literal mark that ends it; outside, two delimiters.
  EXPECT_FALSE(GroupLeftOpen(Text{"\"\"", 2}, true));
  EXPECT_FALSE(GroupLeftOpen(Text{"\"\"", 2}, false));
  EXPECT_FALSE(GroupLeftOpen(Text{"\"a\"\"b", 5}, false));
  EXPECT_TRUE(GroupLeftOpen(Text{"\"a\"\"b\"", 6}, false));
}

} // namespace
