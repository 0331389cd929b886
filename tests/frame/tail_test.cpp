// The command tail cut and the show state.
#include "frame/tail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TailCase {
  const char* line;
  const char* tail;
};

// [q] a quotation mark, [b] a blank, [t] a tab.
const TailCase kTailCases[] = {
    {"\"C:\\Program Files\\Tools\\pinlink.exe\" x;y", "x;y"},
    {"pinlink   x;y  ", "x;y  "},
    {"pinlink", ""},
    {"pinlink  ", ""},
    {"\"pinlink\"", ""},
    {"\"pinlink\"x;y", "x;y"},
    {"\"\" x", "x"},
    {"  pinlink x;y", "pinlink x;y"},
    {"\tpinlink x;y", "x;y"},
    {"pinlink\tx;y", "\tx;y"},
    {"\"pinlink\"\tx;y", "\tx;y"},
    {"pin\"link x\" y", "x\" y"},
    {"\"C:\\Tools\\pinlink.exe x;y", ""},
    {"", ""},
    // Bytes from 0x80 up belong to an unquoted name; a backslash escapes nothing.
    {"p\xe9\xff x", "x"},
    {"\"a\\\" b\" c", "b\" c"},
};

TEST(CommandTail, CutsByTheFixedRule) {
  for (const TailCase& c : kTailCases) {
    const char* cut = CutCommandTail(c.line);
    EXPECT_EQ(std::string(cut), c.tail) << "line: [" << c.line << "]";
    // The tail is always a suffix of the line, ending at its terminating zero.
    EXPECT_GE(cut, c.line);
    EXPECT_LE(cut, c.line + std::string(c.line).size());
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
