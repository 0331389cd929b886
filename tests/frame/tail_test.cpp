// SPDX-License-Identifier: Zlib
// The command tail cut and the show state.
#include "frame/tail.h"
#include "tests/cases/commandline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cases are those of the command-line table, which the end-to-end tests
// and the fuzz seeds read too.
TEST(CommandTail, CutsByTheFixedRule) {
  for (uint32_t i = 0; i < kTailCaseCount; i++) {
    const std::string line(kTailCases[i].line.bytes, kTailCases[i].line.length);
    const char* cut = CutCommandTail(line.c_str());
    EXPECT_EQ(std::string(cut), std::string(kTailCases[i].tail.bytes, kTailCases[i].tail.length))
        << "line: [" << line << "]";
    // The tail is always a suffix of the line, ending at its terminating zero.
    EXPECT_GE(cut, line.c_str());
    EXPECT_LE(cut, line.c_str() + line.size());
  }
}

TEST(ShowState, ComesFromTheStartupRecordOnlyWhenFlagged) {
  struct {
    DWORD flags;
    WORD show;
    uint32_t expected;
  } cases[] = {
      {STARTF_USESHOWWINDOW, 0, 0},
      {STARTF_USESHOWWINDOW, 3, 3},
      {STARTF_USESHOWWINDOW, 65535, 65535},
      {0, 3, SW_SHOWDEFAULT},
      {0, 0, SW_SHOWDEFAULT},
      {0x100, 3, SW_SHOWDEFAULT},
  };
  for (const auto& c : cases) {
    STARTUPINFOA info = {};
    info.dwFlags = c.flags;
    info.wShowWindow = c.show;
    EXPECT_EQ(ShowStateOf(info), c.expected) << "flags " << c.flags << " show " << c.show;
  }
}

} // namespace
