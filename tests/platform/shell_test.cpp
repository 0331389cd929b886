// SPDX-License-Identifier: Zlib
// The desktop folder: user-dirs.dirs when it names one, else XDG_DESKTOP_DIR
// from the environment, else $HOME/Desktop, by the rules that xdg-user-dir
// follows.
#include "platform/api.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Sets a variable for the test's lifetime and puts the old value back.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A scratch HOME with an empty .config, set as HOME for the test's lifetime,
// and no XDG_CONFIG_HOME: the place where the tests write user-dirs.dirs.
struct FreshHome {
  static std::string Made(const ScratchDir& dir) {
    std::filesystem::create_directories(dir.File("home/.config"));
    return dir.File("home");
  }
  ScratchDir dir;
  const std::string home = Made(dir);
  ScopedVariable homeVariable{"HOME", home.c_str()};
  ScopedVariable config{"XDG_CONFIG_HOME", nullptr};
};

std::string Desktop() {
  LPITEMIDLIST list = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), S_OK);
  WCHAR wide[MAX_PATH] = {'x', 0};
  char path[3 * MAX_PATH] = {};
  if (list == nullptr || !SHGetPathFromIDListW(list, wide)) return "(none)";
  if (WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, wide, -1, path, sizeof path, nullptr,
                          nullptr) == 0)
    return "(no text)";
  return path;
}

TEST(Desktop, ComesFromUserDirsOrElseHomeDesktop) {
  FreshHome fresh;
  ScratchDir& dir = fresh.dir;
  const std::string& home = fresh.home;
  ScopedVariable variable("XDG_DESKTOP_DIR", nullptr);
  const std::string longLine(5000, 'x');
  struct {
    const char* name;
    std::string dirs; // the file's content, or empty for no file
    std::string desktop;
  } cases[] = {
      {"no file", "", home + "/Desktop"},
      {"below home", "# a comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
       home + "/Schreibtisch"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME\"", home},
      {"absolute", "XDG_MUSIC_DIR=\"$HOME/m\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
      {"after a long line", longLine + "\nXDG_DESKTOP_DIR=\"/srv/long\"\n", "/srv/long"},
      // The file is a list of shell assignments: the last one wins, also
      // when its value does not count; blanks may lead; the value is
      // unescaped as the shell does; a comment may follow.
      {"last entry wins", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/b"},
      {"last entry wins, invalid", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"desk\"\n",
       home + "/Desktop"},
      {"indented", "  \tXDG_DESKTOP_DIR=\"$HOME/In\"\n", home + "/In"},
      {"escaped", "XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\" \\$c \\\\d\\x\"  # mine\n",
       home + "/a \"b\" $c \\d\\x"},
      {"no newline at end", "XDG_DESKTOP_DIR=\"/srv/end\"", "/srv/end"},
      {"CR LF line ends", "XDG_MUSIC_DIR=\"/m\"\r\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\r\n",
       home + "/Desk"},
      {"CR LF after a comment", "XDG_DESKTOP_DIR=\"/srv/c\" # mine\r\n", "/srv/c"},
      {"CR at the end of the text", "XDG_DESKTOP_DIR=\"/srv/cr\"\r", "/srv/cr"},
      {"CR inside the value stays", "XDG_DESKTOP_DIR=\"/srv/in\rside\"\r\n", "/srv/in\rside"},
      {"relative is no entry", "XDG_DESKTOP_DIR=\"desk\"\n", home + "/Desktop"},
      {"unclosed is no entry", "XDG_DESKTOP_DIR=\"/open\n", home + "/Desktop"},
      {"text after the value is no entry", "XDG_DESKTOP_DIR=\"/a\"b\n", home + "/Desktop"},
      {"blank before = is no entry", "XDG_DESKTOP_DIR =\"/a\"\n", home + "/Desktop"},
      {"commented out", "#XDG_DESKTOP_DIR=\"/a\"\n", home + "/Desktop"},
      {"other name", "XDG_DESKTOP_DIRS=\"/a\"\nMY_XDG_DESKTOP_DIR=\"/b\"\n", home + "/Desktop"},
      {"$HOMEX is no entry", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", home + "/Desktop"},
      // The buffer holds 4095 bytes of a line: the rest of this one begins
      // where an assignment would.
      {"inside a long line", std::string(4095, 'x') + "XDG_DESKTOP_DIR=\"/srv/in\"\n",
       home + "/Desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    if (!c.dirs.empty()) dir.Write("home/.config/user-dirs.dirs", c.dirs);
    EXPECT_EQ(Desktop(), c.desktop);
  }
}

std::string XdgUserDir() {
  std::string answer;
  FILE* out = popen("/usr/bin/xdg-user-dir DESKTOP", "r");
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return answer;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, out) != nullptr)
    answer += buffer;
  pclose(out);
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

// The same answer as xdg-user-dir, the freedesktop reader of the file, where
// it has one: it sources the file in a shell, where its assignment replaces
// XDG_DESKTOP_DIR from the environment, and prints the variable, or
// $HOME/Desktop when it is unset or empty.
TEST(Desktop, AgreesWithXdgUserDir) {
  if (std::system("test -x /usr/bin/xdg-user-dir") != 0)
    GTEST_SKIP() << "needs xdg-user-dir (xdg-user-dirs)";
  FreshHome fresh;
  ScratchDir& dir = fresh.dir;
  const std::string& home = fresh.home;
  struct {
    const char* file;     // the file's content, or empty for no file
    const char* variable; // XDG_DESKTOP_DIR in the environment, or null
  } cases[] = {
      {"", nullptr},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", nullptr},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", nullptr},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"\n", nullptr},
      {"XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", nullptr},
      {"  \tXDG_DESKTOP_DIR=\"$HOME/In\"  # mine\n", nullptr},
      {"#XDG_DESKTOP_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/m\"\n", nullptr},
      {"XDG_DESKTOP_DIR=\"\"\n", nullptr},
      // The environment counts where the file names no desktop.
      {"", "/srv/from-environment"},
      {"XDG_MUSIC_DIR=\"/m\"\n", "/srv/from-environment"},
      {"XDG_DESKTOP_DIR=\"$HOME/File\"\n", "/srv/from-environment"},
      {"XDG_DESKTOP_DIR=\"\"\n", "/srv/from-environment"},
      {"", ""},
      {"", "/srv/$HOME/kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with XDG_DESKTOP_DIR " +
                 (c.variable != nullptr ? c.variable : "unset"));
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    if (c.file[0] != 0) dir.Write("home/.config/user-dirs.dirs", c.file);
    ScopedVariable variable("XDG_DESKTOP_DIR", c.variable);
    EXPECT_EQ(Desktop(), XdgUserDir());
  }
}

// Where xdg-user-dir prints a value that names no folder (a relative one),
// the desktop is the default one.
TEST(Desktop, AValueThatNamesNoFolderGivesTheDefault) {
  FreshHome fresh;
  ScratchDir& dir = fresh.dir;
  const std::string& home = fresh.home;
  struct {
    const char* file;
    const char* variable;
  } cases[] = {
      {"", "relative/desk"},
      {"XDG_DESKTOP_DIR=\"desk\"\n", "/srv/from-environment"},
      {"XDG_DESKTOP_DIR=\"$HOME/$USER\"\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    if (c.file[0] != 0) dir.Write("home/.config/user-dirs.dirs", c.file);
    ScopedVariable variable("XDG_DESKTOP_DIR", c.variable);
    EXPECT_EQ(Desktop(), home + "/Desktop");
  }
}

TEST(Desktop, XdgConfigHomeNamesTheFileWhenAbsolute) {
  ScratchDir dir;
  ScopedVariable home("HOME", dir.File("home").c_str());
  ScopedVariable config("XDG_CONFIG_HOME", dir.File("config").c_str());
  ScopedVariable variable("XDG_DESKTOP_DIR", nullptr);
  std::filesystem::create_directories(dir.File("config"));
  dir.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/from-config\"\n");
  EXPECT_EQ(Desktop(), dir.File("home") + "/from-config");
  ScopedVariable relative("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(Desktop(), dir.File("home") + "/Desktop");
}

TEST(Desktop, APathThatDoesNotFitMaxPathLeavesAnEmptyText) {
  ScratchDir dir;
  const std::string deep = "/" + std::string(300, 'd');
  ScopedVariable home("HOME", deep.c_str());
  ScopedVariable config("XDG_CONFIG_HOME", nullptr);
  ScopedVariable variable("XDG_DESKTOP_DIR", nullptr);
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), S_OK);
  WCHAR path[MAX_PATH] = {'x', 0};
  EXPECT_FALSE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

// The path goes through UTF-16 and back whole, up to MAX_PATH units: 259
// characters of three bytes each, and characters past U+FFFF as two units.
// Bytes that are no UTF-8 give no wide path.
TEST(Desktop, ThePathGoesThroughWideCharactersWhole) {
  FreshHome fresh;
  std::string cjk;
  for (int i = 0; i < 259 - 1; i++)
    cjk += "\xE6\xB7\xBA";
  struct {
    std::string desktop;
    std::string read;
  } cases[] = {
      {"/" + cjk, "/" + cjk},
      {"/" + cjk + "x", "(none)"},
      {"/d\xF0\x9F\x98\x80", "/d\xF0\x9F\x98\x80"},
      {"/d\xFF", "(none)"},
      {"/d\xC0\xAF", "(none)"},
      {"/d\xED\xA0\x80", "(none)"},
      {"/d\xE6\xB7", "(none)"},
  };
  for (const auto& c : cases) {
    ScopedVariable variable("XDG_DESKTOP_DIR", c.desktop.c_str());
    EXPECT_EQ(Desktop(), c.read) << c.desktop;
  }
}

// A lone surrogate has no UTF-8 form: an error when asked, else U+FFFD. The
// default character is not the layer's to use, as under CP_UTF8 on Windows.
TEST(WideCharToMultiByte, FollowsTheRulesOfUtf8) {
  const WCHAR lone[] = {'a', 0xD800, 'b', 0};
  char out[16] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, lone, -1, out, sizeof out, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, sizeof out, nullptr, nullptr), 6);
  EXPECT_STREQ(out, "a\xEF\xBF\xBD"
                    "b");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 1, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, 5, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, out, sizeof out, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, lone, -1, out, sizeof out, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(GetACP(), CP_UTF8);
}

} // namespace
