// SPDX-License-Identifier: Zlib
// The request's paths as absolute POSIX paths: separators, relative paths,
// "." and "..", and what does not fit.
#include "shortcut/posix/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A relative value is joined to cwd before the steps are resolved. For "../../../../x" in "/a/b",
// two steps up reach the root and the other two stay there, giving "/x". A final "." or ".."
// leaves its slash, so "a/b/.." in "/w" gives "/w/a/".
TEST(Path, RequestPathsBecomeAbsoluteAndNormal) {
  const struct {
    const char* value;
    const char* cwd;
    const char* path;
  } cases[] = {
      {"/opt/tool", "/home", "/opt/tool"},
      {"app/tool", "/srv/work", "/srv/work/app/tool"},
      {"app/./../app/tool", "/srv", "/srv/app/tool"},
      {"/srv//x", "/", "/srv/x"},
      // A backslash is an ordinary character of a name.
      {"back\\slash\\x", "/w", "/w/back\\slash\\x"},
      {"\\srv", "/w", "/w/\\srv"},
      {"../../../../x", "/a/b", "/x"},
      {"x", "/", "/x"},
      {"docs dir/", "/w", "/w/docs dir/"},
      {"docs/.", "/w", "/w/docs/"},
      {"a/b/..", "/w", "/w/a/"},
      {"..", "/", "/"},
      {"/", "/w", "/"},
      {"//server/share/x", "/w", "/server/share/x"},
  };
  for (const auto& c : cases) {
    char buffer[256];
    shortcut::TextBuffer out = shortcut::TextIn(buffer, sizeof buffer);
    EXPECT_TRUE(shortcut::AbsolutePath(c.value, c.cwd, &out)) << c.value;
    EXPECT_EQ(std::string(out.data, out.length), c.path) << c.value << " in " << c.cwd;
  }
}

TEST(Path, APathThatDoesNotFitIsRefused) {
  char buffer[8];
  shortcut::TextBuffer out = shortcut::TextIn(buffer, sizeof buffer);
  EXPECT_FALSE(shortcut::AbsolutePath("/opt/tool", "/", &out));
  // The limit applies to the resolved path: these 11 characters shrink to "/opt/1", which with its
  // terminator takes 7 of the 8 bytes. Reusing out also shows that a refused call leaves nothing
  // that spoils the next.
  EXPECT_TRUE(shortcut::AbsolutePath("/opt/x/../1", "/", &out));
  EXPECT_STREQ(buffer, "/opt/1");
}

TEST(Path, StepsAndFolders) {
  EXPECT_STREQ(shortcut::LastStep("/a/b c"), "b c");
  EXPECT_STREQ(shortcut::LastStep("/a/"), "");
  EXPECT_STREQ(shortcut::LastStep("/"), "");
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {{"/a/b/c", "/a/b"}, {"/tool", "/"}, {"/a/", "/a"}};
  for (const auto& c : cases) {
    std::string path = c.path;
    // The cut happens in place, hence the copy of the row's literal. The string keeps its old
    // size, so the comparison goes through c_str().
    shortcut::CutToFolder(&path[0]);
    EXPECT_STREQ(path.c_str(), c.folder);
  }
}

} // namespace
