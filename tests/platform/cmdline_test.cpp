// SPDX-License-Identifier: Zlib
// Splitting Windows command lines and quoting arguments back.
#include "platform/posix/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line) {
  ArgumentList list;
  EXPECT_TRUE(SplitCommandLine(line.c_str(), &list));
  std::vector<std::string> args(list.argv, list.argv + list.count);
  EXPECT_EQ(list.argv[list.count], nullptr);
  FreeArguments(&list);
  return args;
}

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog", {"prog"}},
      {"", {""}},
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      // The program name knows no escapes and ends at the next quotation mark.
      {"\"a\\\"b c", {"a\\", "b", "c"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog a\\b c:\\dir\\", {"prog", "a\\b", "c:\\dir\\"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},
      // A doubled mark inside a group is one literal mark and ends the group;
      // each row as CommandLineToArgvW splits it under Wine.
      {"prog \"x\"\" y\"", {"prog", "x\"", "y"}},
      {"prog \"a\"\"\"b\"", {"prog", "a\"b"}},
      {"prog \"\"\"", {"prog", "\""}},
      {"prog \"\"\"\"", {"prog", "\""}},
      {"prog \"\"\"\"\"\"", {"prog", "\"\""}},
      {"prog a\"\"b", {"prog", "ab"}},
      {"prog a\"\" b", {"prog", "a", "b"}},
      {"prog a\"\"\"b c", {"prog", "a\"b", "c"}},
      {"prog \"a\"\" b\" c", {"prog", "a\"", "b c"}},
      {"prog \"a\"\" \"\" b\"", {"prog", "a\"", "", "b"}},
      {"prog \"a\"\"\" b", {"prog", "a\" b"}},
      {"prog \"\"\"a b", {"prog", "\"a", "b"}},
      {"prog \"\"a b", {"prog", "a", "b"}},
      // An escaped mark takes no part in a doubling; one after an even run of
      // backslashes does.
      {"prog \"a\\\"\" b\"", {"prog", "a\"", "b"}},
      {"prog \"a\\\"\"\" b\"", {"prog", "a\"\"", "b"}},
      {"prog a\\\"\" b\"", {"prog", "a\" b"}},
      {"prog \"a\\\\\"\" b", {"prog", "a\\\"", "b"}},
      {"prog \"\\\"\" x", {"prog", "\"", "x"}},
      {"x\"\" y", {"x\"\"", "y"}},
      {"\"a\"\"b c", {"a", "b c"}},
      {"prog /T:\"C:\\setup\\app\\tool.exe\" /F:\"D:\\\\x\"",
       {"prog", "/T:C:\\setup\\app\\tool.exe", "/F:D:\\\\x"}},
      // A backslash right before the closing mark escapes it.
      {"prog /T:\"C:\\setup\\\" /F:x", {"prog", "/T:C:\\setup\" /F:x"}},
      {"prog trailing   ", {"prog", "trailing"}},
      {"prog \"unclosed arg", {"prog", "unclosed arg"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Split(c.line), c.args) << "line: [" << c.line << "]";
}

std::string Quote(const std::string& arg) {
  std::string out(QuoteArgument(arg.c_str(), nullptr), '\0');
  QuoteArgument(arg.c_str(), &out[0]);
  return out;
}

TEST(QuoteArgument, SplitGivesEveryArgumentBack) {
  std::vector<std::string> args = {
      "plain", "",       "a b",    "tab\there", "q\"uote",        "\"",
      "end\\", "a\\\\b", "x\\\"y", "\\\\\"",    "ends in space ", "\\"};
  std::string line = "prog";
  for (const std::string& arg : args)
    line += " " + Quote(arg);
  std::vector<std::string> expected = {"prog"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(Split(line), expected) << line;
  EXPECT_EQ(Quote("plain"), "plain");
  EXPECT_EQ(Quote("a b"), "\"a b\"");
  EXPECT_EQ(Quote("end\\ x"), "\"end\\ x\"");
  EXPECT_EQ(Quote("d\\ \\"), "\"d\\ \\\\\"");
}

} // namespace
