// SPDX-License-Identifier: Zlib
// Reading back an entry's target: every entry the tool writes gives its path
// back, and entries of any other form give none.
#include "shortcut/posix/entry.h"
#include "shortcut/posix/stored.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shortcut::TextBuffer;

std::string Entry(const std::string& target, bool application) {
  static char buffer[1 << 16];
  TextBuffer text = shortcut::TextIn(buffer, sizeof buffer);
  EXPECT_TRUE(shortcut::EntryText(&text, "Tool", 4, target.c_str(), application));
  return std::string(text.data, text.length);
}

bool Stored(const std::string& bytes, std::string* path) {
  char buffer[4096];
  TextBuffer out = shortcut::TextIn(buffer, sizeof buffer);
  const bool found = shortcut::StoredTarget(bytes.data(), bytes.size(), &out);
  path->assign(out.data, out.length);
  return found;
}

TEST(Stored, EveryEntryTheToolWritesGivesItsTargetBack) {
  const char* const targets[] = {
      "/opt/tool",
      "/a b/ lead and trail ",
      "/100%/x",
      "/a=b 100%",
      "/$HOME/`id`",
      "/back\\slash",
      "/q\"uote",
      "/semi;colon #[x]",
      "/\xc3\xa9/\xe6\x97\xa5",
      "/%f %U %%",
      "/",
      "/tab\there",
  };
  for (const char* target : targets) {
    for (const bool application : {true, false}) {
      std::string path;
      EXPECT_TRUE(Stored(Entry(target, application), &path)) << target << application;
      EXPECT_EQ(path, target) << application;
    }
  }
}

TEST(Stored, OtherKeysAndCommentsMayStandBeside) {
  std::string path;
  EXPECT_TRUE(Stored("# mine\n\n[Desktop Entry]\nName[de]=Werkzeug\nType = Application\n"
                     "Icon=x\nExec= \"/opt/tool\"\n[Desktop Action a]\nExec=\"/other\"\n",
                     &path));
  EXPECT_EQ(path, "/opt/tool");
}

TEST(Stored, EntriesOfAnyOtherFormGiveNoTarget) {
  const char* const entries[] = {
      "[Desktop Entry]\nType=Application\nExec=/opt/tool\n",
      "[Desktop Entry]\nType=Application\nExec=\"/opt/tool\" %U\n",
      "[Desktop Entry]\nType=Application\nExec=rm \"/opt/tool\"\n",
      "[Desktop Entry]\nType=Application\nExec=\"/opt/tool\n",
      "[Desktop Entry]\nType=Application\nExec=\"/100%/x\"\n",
      "[Desktop Entry]\nType=Application\n",
      "[Desktop Entry]\nType=Link\nURL=file:///a b\n",
      "[Desktop Entry]\nType=Link\nURL=file:///a%2fb\n",
      "[Desktop Entry]\nType=Link\nURL=file:///a%2\n",
      "[Desktop Entry]\nType=Link\nURL=https://example.org/\n",
      "[Desktop Entry]\nType=Link\nURL=file:///a%00b\n",
      "[Desktop Entry]\nType=Directory\nURL=file:///a\n",
      "[Desktop Action a]\nType=Link\nURL=file:///a\n",
      "[Desktop Entry]\nType=Link\nURL=file:///a\\x\n",
  };
  for (const char* entry : entries) {
    std::string path;
    EXPECT_FALSE(Stored(entry, &path)) << entry;
  }
}

bool Ours(const std::string& bytes, std::string* path) {
  char buffer[4096];
  TextBuffer out = shortcut::TextIn(buffer, sizeof buffer);
  const bool ours = shortcut::IsOurEntry(bytes.data(), bytes.size(), "Tool", 4, &out);
  path->assign(ours ? out.data : "", ours ? out.length : 0);
  return ours;
}

// Replaces the first `from` in the text.
std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Stored, AnEntryIsOursWhenItIsExactlyWhatTheToolWrites) {
  for (const bool application : {true, false}) {
    std::string path;
    EXPECT_TRUE(Ours(Entry("/opt/a b/tool", application), &path)) << application;
    EXPECT_EQ(path, "/opt/a b/tool");
  }
  const std::string program = Entry("/opt/tool", true);
  const std::string link = Entry("/opt/tool", false);
  // A field of another writer's, or one that this tool would write otherwise.
  const std::string others[] = {
      With(program, "Icon=application-x-executable", "Icon=mine"),
      With(program, "Icon=application-x-executable\n", ""),
      With(program, "Path=/opt", "Path=/home"),
      With(program, "Name=Tool", "Name=Mine"),
      With(program, "[Desktop Entry]\n", "# mine\n[Desktop Entry]\n"),
      program + "X-Mine=1\n",
      program + "[Desktop Action a]\nExec=\"/other\"\n",
      With(program, "\n", "\r\n"),
      program.substr(0, program.size() - 1),
      With(program, "Type=Application", "Type=Link"),
      link + "Icon=application-x-executable\n",
      With(link, "Name=Tool\n", ""),
  };
  for (const std::string& entry : others) {
    std::string path;
    EXPECT_FALSE(Ours(entry, &path)) << entry;
  }
}

TEST(Stored, APathThatDoesNotFitGivesNone) {
  const std::string entry = Entry("/" + std::string(5000, 'x'), false);
  std::string path;
  EXPECT_FALSE(Stored(entry, &path));
}

} // namespace
