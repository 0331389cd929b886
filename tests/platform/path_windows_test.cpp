// SPDX-License-Identifier: Zlib
// The Windows side's reading of a target's form, built alone: plain text work
// that needs no system, tested on the forms that the system itself tells
// apart, with the directory's drive or share that a rooted path takes.
#include "platform/api.h"

#include "tests/platform/joined.h"

#include <gtest/gtest.h>

#include <string>

// The code page's lead bytes, which the Windows side asks the system for:
// here those of code page 936 (0x81 to 0xFE) when the test says so, else none.
static bool gDoubleByte = false;
BOOL IsDBCSLeadByte(BYTE byte) {
  return gDoubleByte && byte >= 0x81 && byte != 0xFF;
}

namespace {

TEST(WindowsJoinTarget, PlacesEachFormAsTheSystemReadsIt) {
  struct {
    const char* what;
    const char* directory;
    const char* target;
    const char* joined;
  } cases[] = {
      {"relative", R"(C:\setup)", R"(app\x.exe)", R"(C:\setup\app\x.exe)"},
      {"relative at a drive root, untrimmed", R"(D:\)", "x.exe", R"(D:\\x.exe)"},
      {"empty", R"(C:\setup)", "", R"(C:\setup\)"},
      {"a dot", R"(C:\setup)", R"(.\x.exe)", R"(C:\setup\.\x.exe)"},
      {"whole with a backslash", R"(C:\setup)", R"(D:\app\x.exe)", R"(D:\app\x.exe)"},
      {"whole with a slash", R"(C:\setup)", "d:/app/x.exe", "d:/app/x.exe"},
      {"a drive root", R"(C:\setup)", R"(D:\)", R"(D:\)"},
      {"a share", R"(C:\setup)", R"(\\server\share\x.exe)", R"(\\server\share\x.exe)"},
      {"a share with slashes", R"(C:\setup)", "//server/share/x.exe", "//server/share/x.exe"},
      {"separators mixed", R"(C:\setup)", R"(\/server\share)", R"(\/server\share)"},
      {"a device path", R"(C:\setup)", R"(\\?\C:\x.exe)", R"(\\?\C:\x.exe)"},
      {"rooted on the drive", R"(C:\setup\sub)", R"(\app\x.exe)", R"(C:\app\x.exe)"},
      {"rooted with a slash", R"(C:\setup)", "/app/x.exe", "C:/app/x.exe"},
      {"rooted at a drive root", R"(C:\)", R"(\x.exe)", R"(C:\x.exe)"},
      {"rooted on a share", R"(\\server\share\dir\sub)", R"(\app\x.exe)",
       R"(\\server\share\app\x.exe)"},
      {"rooted on a share's top", R"(\\server\share)", R"(\x.exe)", R"(\\server\share\x.exe)"},
      {"rooted on a share with a slash", R"(\\server\share\)", R"(\x.exe)",
       R"(\\server\share\x.exe)"},
      {"a drive of its own, same drive", R"(C:\setup)", "C:x.exe", R"(C:\setup\x.exe)"},
      {"same drive in the other case", R"(c:\setup)", "C:x.exe", R"(c:\setup\x.exe)"},
      {"same drive in the other case again", R"(C:\setup)", "c:x.exe", R"(C:\setup\x.exe)"},
      {"same drive at its root", R"(C:\)", "C:x.exe", R"(C:\\x.exe)"},
      {"another drive starts at its root", R"(C:\setup)", R"(D:app\x.exe)", R"(D:\app\x.exe)"},
      {"another drive alone", R"(C:\setup)", "D:", R"(D:\)"},
      {"a drive from a share", R"(\\server\share\dir)", "C:x.exe", R"(C:\x.exe)"},
      {"no letter but the case bit", R"(A:\setup)", "!:x.exe", R"(!:\x.exe)"},
      {"a colon later is a name", R"(C:\setup)", "ab:c", R"(C:\setup\ab:c)"},
      {"a double-byte name", R"(C:\)", "\x95\x5C.exe", "C:\\\\\x95\x5C.exe"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Joined(c.directory, c.target), c.joined) << c.what;
}

// The share's name ends at a separator character, not at a 0x5C byte: under
// code page 936 the second byte of 淺 (9C 5C) is none.
TEST(WindowsJoinTarget, CountsAShareRootByCharactersOfTheCodePage) {
  const std::string share = "\\\\srv\\\x9C\x5C";
  gDoubleByte = true;
  EXPECT_EQ(Joined(share + "\\app", "\\x.exe"), share + "\\x.exe");
  EXPECT_EQ(Joined(share, "\\x.exe"), share + "\\x.exe");
  EXPECT_EQ(Joined("\\\\\x9C\x5C\\s\\app", "\\x.exe"), "\\\\\x9C\x5C\\s\\x.exe");
  gDoubleByte = false;
  EXPECT_EQ(Joined(share + "\\app", "\\x.exe"), "\\\\srv\\\x9C\\x.exe");
}

TEST(WindowsLeadingBlanks, BlanksAndTabsBeforeTheFirstOtherByte) {
  EXPECT_EQ(LeadingBlanks(" \t \tx ;y", 9), 4u);
  EXPECT_EQ(LeadingBlanks("x \t", 3), 0u);
  EXPECT_EQ(LeadingBlanks(" \t", 2), 2u);
  EXPECT_EQ(LeadingBlanks("  ", 1), 1u);
}

} // namespace
