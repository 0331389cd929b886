// SPDX-License-Identifier: Zlib
// The one reading of quotation marks: the tool's arguments from its command
// line, every row of the table's tool section, and a piece read in a double-
// byte code page, whose second bytes may be 0x5C.
#include "frame/quotes.h"
#include "tests/cases/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments(const std::string& tail, LeadByteTest lead = nullptr) {
  std::string out(tail.size() + 64, '\0');
  char* args[64];
  const int count =
      ReadArguments(Text{tail.data(), static_cast<uint32_t>(tail.size())}, lead, &out[0], args, 64);
  if (count < 0) return {"<too many>"};
  return std::vector<std::string>(args, args + count);
}

std::string Piece(const std::string& text, Reading reading, LeadByteTest lead) {
  std::string out(text.size() * 2 + 1, '\0');
  Sink sink = {&out[0], 0, static_cast<uint32_t>(out.size())};
  const char* at = text.data();
  ReadQuoted(&at, text.data() + text.size(), QuoteRules{reading, lead, false}, sink);
  out.resize(static_cast<size_t>(sink.out - out.data()));
  return out;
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

// Under code page 932 the character 0x95 0x5C ends in the byte of a backslash
// and is none: before a mark it neither escapes it nor counts as a folder's
// backslash, in either reading.
bool Cp932Lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

TEST(ReadQuoted, CountsBackslashesByCharacters) {
  const std::string table = "\x95\x5C";
  EXPECT_FALSE(GroupLeftOpen(Text{"\"\x95\x5C\"", 4}, Cp932Lead, false));
  EXPECT_TRUE(GroupLeftOpen(Text{"\"\x95\x5C\"", 4}, nullptr, false));
  EXPECT_EQ(Piece("\"" + table + "\"", Reading::kStandard, Cp932Lead), table);
  EXPECT_EQ(Piece("\"" + table + "\\\"", Reading::kFolderEnds, Cp932Lead), table + "\\");
  EXPECT_EQ(Piece("\"" + table + "\\\"", Reading::kStandard, Cp932Lead), table);
}

// A group open at the end of one text goes on in the next: pinlink decides on
// its target and its name as one request.
TEST(GroupLeftOpen, CarriesTheGroupAcrossTexts) {
  EXPECT_TRUE(GroupLeftOpen(Text{"\"a", 2}, nullptr, false));
  EXPECT_FALSE(GroupLeftOpen(Text{"b\"", 2}, nullptr, true));
  EXPECT_TRUE(GroupLeftOpen(Text{"b\\\"", 3}, nullptr, true));
  // "" inside a group is a literal mark that ends it; outside, two delimiters.
  EXPECT_FALSE(GroupLeftOpen(Text{"\"\"", 2}, nullptr, true));
  EXPECT_FALSE(GroupLeftOpen(Text{"\"\"", 2}, nullptr, false));
  EXPECT_FALSE(GroupLeftOpen(Text{"\"a\"\"b", 5}, nullptr, false));
  EXPECT_TRUE(GroupLeftOpen(Text{"\"a\"\"b\"", 6}, nullptr, false));
}

} // namespace
