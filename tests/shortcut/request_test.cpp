// SPDX-License-Identifier: Zlib
// The tool's command line, argument by argument, as one table: what the
// Windows command-line rules leave of `shortcut /A:C /T:"..." /F:"..."`.
#include "shortcut/request.h"
#include "shortcut/tool.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
  std::vector<const char*> args;
  // For a request that must be accepted: its target and file. For one that
  // must be refused: "" and a piece of the one-line report.
  std::string target;
  std::string file_or_error;
};

const Case kAccepted[] = {
    {{"/A:C", "/T:C:\\setup\\app\\tool.exe", "/F:C:\\Users\\user\\Desktop\\Tool.lnk"},
     "C:\\setup\\app\\tool.exe",
     "C:\\Users\\user\\Desktop\\Tool.lnk"},
    // Switch letters and the action in either case, switches in any order.
    {{"/a:c", "/t:x", "/f:y"}, "x", "y"},
    {{"/F:y", "/A:C", "/T:x"}, "x", "y"},
    {{"/T:x", "/f:y", "/a:C"}, "x", "y"},
    // Values are taken as they stand: blanks, semicolons, a colon and bytes
    // from 0x80 up, a value that itself looks like a switch.
    {{"/A:C", "/T:/srv/a b;c\\d", "/F:\xe4 Tool.lnk"}, "/srv/a b;c\\d", "\xe4 Tool.lnk"},
    {{"/A:C", "/T:C:\\x", "/F:/F:y"}, "C:\\x", "/F:y"},
    {{"/A:C", "/T: ", "/F: y "}, " ", " y "},
};

const Case kRefused[] = {
    {{}, "", "missing /A:"},
    {{"/T:x", "/F:y"}, "", "missing /A:"},
    {{"/A:X", "/T:x", "/F:y"}, "", "unknown action /A:X (/A:C creates, /A:D removes)"},
    {{"/A:CC", "/T:x", "/F:y"}, "", "unknown action /A:CC"},
    {{"/A:", "/T:x", "/F:y"}, "", "unknown action /A:"},
    {{"/A:C", "/F:y"}, "", "missing /T:"},
    {{"/A:C", "/T:", "/F:y"}, "", "missing /T:"},
    {{"/A:C", "/T:x"}, "", "missing /F:"},
    {{"/A:C", "/T:x", "/F:"}, "", "missing /F:"},
    {{"/A:C", "/T:x", "/F:y", "/Q:1"}, "", "unknown switch /Q:"},
    // Any switch is named by its letter in upper case.
    {{"/q:1", "/A:C", "/T:x", "/F:y"}, "", "unknown switch /Q:"},
    {{"/A:C", "/T:x", "/F:y", "/T:z"}, "", "switch /T: given twice"},
    {{"/a:c", "/A:C", "/T:x", "/F:y"}, "", "switch /A: given twice"},
    {{"-A:C", "/T:x", "/F:y"}, "", "unexpected argument \"-A:C\""},
    {{"/A", "C", "/T:x", "/F:y"}, "", "unexpected argument \"/A\""},
    {{"/AC", "/T:x", "/F:y"}, "", "unexpected argument \"/AC\""},
    // An unquoted value with a blank arrives as two arguments.
    {{"/A:C", "/T:C:\\My", "Files\\x", "/F:y"}, "", "unexpected argument \"Files\\x\""},
    // A backslash before the closing quotation mark ("C:\setup\" /F:"...")
    // keeps the quotation mark and swallows the next switch.
    {{"/A:C", "/T:C:\\setup\" /F:C:\\Desktop\\Tool.lnk"}, "", "may not hold a quotation mark"},
    {{"/A:C", "/T:x", "/F:C:\\Desktop\""}, "", "may not hold a quotation mark"},
};

TEST(Request, AcceptsCompleteRequests) {
  for (const Case& c : kAccepted) {
    SCOPED_TRACE(&c - kAccepted);
    shortcut::Request request = {};
    shortcut::Message error = {};
    const bool ok = shortcut::ParseRequest(static_cast<int>(c.args.size()), c.args.data(),
                                           shortcut::Paths::kWindows, &request, &error);
    ASSERT_TRUE(ok) << error.text;
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.file, c.file_or_error);
  }
}

TEST(Request, RefusesOthersWithOneLine) {
  for (const Case& c : kRefused) {
    SCOPED_TRACE(&c - kRefused);
    shortcut::Request request = {};
    shortcut::Message error = {};
    const bool ok = shortcut::ParseRequest(static_cast<int>(c.args.size()), c.args.data(),
                                           shortcut::Paths::kWindows, &request, &error);
    EXPECT_FALSE(ok);
    const std::string line(error.text, error.length);
    EXPECT_NE(line.find(c.file_or_error), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

// On Linux a quotation mark is an ordinary character of a name.
TEST(Request, LinuxPathsMayHoldQuotationMarks) {
  const char* const args[] = {"/A:C", "/T:/srv/a\"b\\", "/F:/home/u/Desktop/say \"hi\""};
  shortcut::Request request = {};
  shortcut::Message error = {};
  ASSERT_TRUE(shortcut::ParseRequest(3, args, shortcut::Paths::kLinux, &request, &error))
      << error.text;
  EXPECT_STREQ(request.target, "/srv/a\"b\\");
  EXPECT_STREQ(shortcut::ShortcutName(request.file, shortcut::Paths::kLinux), "say \"hi\"");
  EXPECT_FALSE(shortcut::ParseRequest(3, args, shortcut::Paths::kWindows, &request, &error));
}

// The shortcut's own name in a /F: value, by Windows' rules and by Linux's,
// and which names the tool takes.
const struct {
  const char* file;
  const char* windows;
  const char* on_linux;
} kNames[] = {
    {"C:\\Users\\user\\Desktop\\Tool.lnk", "Tool.lnk", "C:\\Users\\user\\Desktop\\Tool.lnk"},
    {"/home/user/Desktop/My Tool", "My Tool", "My Tool"},
    {"C:Tool.lnk", "C:Tool.lnk", "C:Tool.lnk"},
    {"Tool.lnk", "Tool.lnk", "Tool.lnk"},
    {"C:\\x/y\\z", "z", "y\\z"},
    {"C:", "C:", "C:"},
    {"C:\\Desktop\\", "", "C:\\Desktop\\"},
    {"/home/user/Desktop/", "", ""},
    {"/home/back\\slash", "slash", "back\\slash"},
    {"1:x", "1:x", "1:x"},
    {"\\\\server\\share\\a:b", "a:b", "\\\\server\\share\\a:b"},
};

const char* const kMeant[] = {
    "Tool.lnk",     "My Tool", "\xe6\x97\xa5\xe6\x9c\xac.lnk",
    "a.lnk",        ".lnkx",   "x.LNK",
    ".desktop",     "del\x7f", "#;&()[]{}!~%$'",
    "\xef\xbc\x9a",
};

const struct {
  const char* name;
  const char* error;
} kNotMeant[] = {
    {"", "the shortcut file has no name"},
    {"Tool.lnk:x", "holds a character Windows forbids"},
    {"C:Tool.lnk", "drive-relative"},
    {"d:", "drive-relative"},
    {"a<b", "holds a character Windows forbids"},
    {"a>b", "holds a character Windows forbids"},
    {"a\"b", "holds a character Windows forbids"},
    {"a|b", "holds a character Windows forbids"},
    {"a?b", "holds a character Windows forbids"},
    {"a*b", "holds a character Windows forbids"},
    {"tab\there", "holds a character Windows forbids"},
    {"\x01", "holds a character Windows forbids"},
    {"end\x1f", "holds a character Windows forbids"},
    {".lnk", "only the ending .lnk"},
    {".LNK", "only the ending"},
    {".lNk", "only the ending"},
};

TEST(Request, TheNameIsTheLastStep) {
  for (const auto& c : kNames) {
    EXPECT_STREQ(shortcut::ShortcutName(c.file, shortcut::Paths::kWindows), c.windows) << c.file;
    EXPECT_STREQ(shortcut::ShortcutName(c.file, shortcut::Paths::kLinux), c.on_linux) << c.file;
  }
}

TEST(Request, NamesNoUserMeantAreRefusedWithOneLine) {
  for (const char* name : kMeant) {
    shortcut::Message error = {};
    EXPECT_TRUE(shortcut::CheckShortcutName(name, &error)) << name << ": " << error.text;
  }
  for (const auto& c : kNotMeant) {
    shortcut::Message error = {};
    EXPECT_FALSE(shortcut::CheckShortcutName(c.name, &error)) << c.name;
    const std::string line(error.text, error.length);
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
  }
}

// The rules beyond the name's characters, by the side's paths: on Windows the
// name as the system keeps it (its trailing dots and blanks dropped) and a
// target that can be a file; natively both are ordinary names.
const struct {
  const char* target;
  const char* file;
  const char* on_windows; // a piece of the line, or "" when accepted
  const char* on_linux;
} kPathCases[] = {
    {"C:\\App\\tool.exe", "C:\\Desktop\\Tool", "", "drive-relative"},
    {"C:\\App\\", "Tool.lnk. ", "", ""},
    {"x", "Mine.lnk. ", "", ""},
    {"x", ". .lnk", "", ""},
    {"x", "Tool.", "", ""},
    {"x", "...", "has no name", ""},
    {"x", " ", "has no name", ""},
    {"x", ".", "has no name", ""},
    {"x", "C:\\Desktop\\..", "has no name", "drive-relative"},
    {"x", "C:.", "drive-relative", "drive-relative"},
    {"x", ".lnk.", "only the ending .lnk", ""},
    {"x", ".LNK. .", "only the ending .lnk", ""},
    {"x", "D:\\.lnk ", "only the ending .lnk", "drive-relative"},
    {"x", ".lnk", "only the ending .lnk", "only the ending .lnk"},
    {"x", "a|b", "forbids", "forbids"},
    {"\\\\?\\C:\\App\\tool.exe", "Tool", "", ""},
    {"\\\\server\\share\\tool.exe", "Tool", "", ""},
    {"C:relative.exe", "Tool", "", ""},
    {"file:///C:/Program%20Files/App/app.exe", "Tool", "can never be a file", ""},
    {"http://example.com/app.exe", "Tool", "can never be a file", ""},
    {"C:\\App\\app.exe:stream", "Tool", "can never be a file", ""},
    {"relative:name", "Tool", "can never be a file", ""},
    {"1:x", "Tool", "can never be a file", ""},
    {"\\\\?\\C:\\App\\a?b", "Tool", "can never be a file", ""},
    {"\\\\?\\", "Tool", "", ""},
    {"\\\\?", "Tool", "can never be a file", ""},
    {"a\x01b", "Tool", "can never be a file", ""},
    {"a\tb", "Tool", "can never be a file", ""},
    {"a*b", "Tool", "can never be a file", ""},
    {"a<b", "Tool", "can never be a file", ""},
    {"a>b", "Tool", "can never be a file", ""},
    {"a|b", "Tool", "can never be a file", ""},
    {"\xe6\x97\xa5\xe6\x9c\xac\\app.exe", "Tool", "", ""},
};

TEST(Request, TheSystemsNamesAndTargetsAreJudgedBySide) {
  for (const auto& c : kPathCases) {
    const shortcut::Request request = {c.target, c.file, shortcut::Action::kCreate};
    const std::pair<shortcut::Paths, const char*> sides[] = {
        {shortcut::Paths::kWindows, c.on_windows}, {shortcut::Paths::kLinux, c.on_linux}};
    for (const auto& side : sides) {
      shortcut::Message error = {};
      const bool ok = shortcut::CheckRequestPaths(request, side.first, &error);
      const std::string line(error.text, error.length);
      EXPECT_EQ(ok, *side.second == 0) << c.target << " " << c.file << ": " << line;
      EXPECT_NE(line.find(side.second), std::string::npos) << line;
    }
  }
}

TEST(Request, TheLinkEndingIsFoundInAnyCaseInTheKeptName) {
  const struct {
    const char* name;
    size_t windows; // the kept length on Windows; natively every byte is kept
    bool ends;      // whether the name as Windows keeps it ends in .lnk
  } kCases[] = {
      {"Tool.lnk", 8, true}, {"Tool.LnK", 8, true},   {"Tool.lnk. .", 8, true},
      {"Tool", 4, false},    {"Tool.lnkx", 9, false}, {"Tool.desktop", 12, false},
      {"lnk", 3, false},     {"", 0, false},          {". . .", 0, false},
      {".lnk", 4, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(shortcut::KeptLength(c.name, shortcut::Paths::kWindows), c.windows) << c.name;
    EXPECT_EQ(shortcut::KeptLength(c.name, shortcut::Paths::kLinux), strlen(c.name)) << c.name;
    EXPECT_EQ(shortcut::EndsInLinkEnding(c.name, c.windows), c.ends) << c.name;
  }
}

TEST(Request, ANameNoUserMeantEndsTheRunWithCode2) {
  const char* const args[] = {"/A:C", "/T:x", "/F:/home/u/Desktop/Tool.lnk:x"};
  shortcut::Message report = {};
  shortcut::Message output = {};
  EXPECT_EQ(shortcut::Run(3, args, &report, &output), shortcut::kNotDone);
  EXPECT_STREQ(report.text,
               "shortcut: the shortcut's name holds a character Windows forbids: Tool.lnk:x");
}

// The action letter picks the job; a question about the tool wins over
// anything beside it, even a request that would be refused.
TEST(Request, TheActionOrAQuestionDecidesTheJob) {
  struct Asked {
    std::vector<const char*> args;
    shortcut::Action action;
  };
  const Asked kAsked[] = {
      {{"/A:C", "/T:x", "/F:y"}, shortcut::Action::kCreate},
      {{"/a:d", "/T:x", "/F:y"}, shortcut::Action::kRemove},
      {{"/?"}, shortcut::Action::kHelp},
      {{"-h"}, shortcut::Action::kHelp},
      {{"/A:X", "--help"}, shortcut::Action::kHelp},
      {{"--version", "/A:C"}, shortcut::Action::kVersion},
  };
  for (const auto& c : kAsked) {
    shortcut::Request request = {};
    shortcut::Message error = {};
    ASSERT_TRUE(shortcut::ParseRequest(static_cast<int>(c.args.size()), c.args.data(),
                                       shortcut::Paths::kLinux, &request, &error))
        << c.args[0] << ": " << error.text;
    EXPECT_EQ(request.action, c.action) << c.args[0];
  }
}

TEST(Request, HelpAndVersionAreTextForStandardOutputAndExit0) {
  const char* const help[] = {"--help"};
  const char* const version[] = {"--version"};
  shortcut::Message report = {};
  shortcut::Message output = {};
  EXPECT_EQ(shortcut::Run(1, help, &report, &output), shortcut::kDone);
  EXPECT_NE(std::string(output.text).find("/A:D"), std::string::npos) << output.text;
  EXPECT_EQ(shortcut::Run(1, version, &report, &output), shortcut::kDone);
  EXPECT_EQ(std::string(output.text), std::string("shortcut ") + SHORTCUT_VERSION + "\n");
  EXPECT_EQ(report.length, 0u);
}

} // namespace
