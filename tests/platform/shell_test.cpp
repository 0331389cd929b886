// The desktop folder: user-dirs.dirs when it names one, else $HOME/Desktop.
#include "platform/api.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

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

std::string Desktop() {
  LPITEMIDLIST list = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), S_OK);
  char path[MAX_PATH] = "unchanged";
  if (list == nullptr || !SHGetPathFromIDListA(list, path)) return "(none)";
  return path;
}

TEST(Desktop, ComesFromUserDirsOrElseHomeDesktop) {
  ScratchDir dir;
  const std::string home = dir.File("home");
  std::filesystem::create_directories(home + "/.config");
  ScopedVariable homeVariable("HOME", home.c_str());
  ScopedVariable config("XDG_CONFIG_HOME", nullptr);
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
      {"first entry wins", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/a"},
      {"relative is no entry", "XDG_DESKTOP_DIR=\"desk\"\n", home + "/Desktop"},
      {"unclosed is no entry", "XDG_DESKTOP_DIR=\"/open\n", home + "/Desktop"},
      {"$HOMEX is no entry", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", home + "/Desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home + "/.config/user-dirs.dirs");
    if (!c.dirs.empty()) dir.Write("home/.config/user-dirs.dirs", c.dirs);
    EXPECT_EQ(Desktop(), c.desktop);
  }
}

TEST(Desktop, XdgConfigHomeNamesTheFileWhenAbsolute) {
  ScratchDir dir;
  ScopedVariable home("HOME", dir.File("home").c_str());
  ScopedVariable config("XDG_CONFIG_HOME", dir.File("config").c_str());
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
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list), S_OK);
  char path[MAX_PATH] = "unchanged";
  EXPECT_FALSE(SHGetPathFromIDListA(list, path));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

} // namespace
