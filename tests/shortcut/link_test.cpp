// SPDX-License-Identifier: Zlib
// The desktop entry as a file: where it lands, which kind a target gets, its
// mode, the replacement of an existing entry and what a failure leaves behind.
#include "shortcut/link.h"
#include "shortcut/posix/seam.h"
#include "tests/scratch.h"

#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Link : public ::testing::Test {
protected:
  void SetUp() override {
    old_mask_ = umask(022);
    fs::create_directory(root_ / "Desktop");
    fs::create_directory(root_ / "app");
  }

  // A path below the scratch directory.
  std::string Joined(const std::string& relative) const { return root_.string() + "/" + relative; }

  void MakeFile(const std::string& relative, fs::perms mode) const {
    std::ofstream(root_ / relative) << "#!/bin/sh\n";
    fs::permissions(root_ / relative, mode);
  }

  std::string Read(const std::string& relative) const { return scratch_.Read(relative); }

  std::vector<std::string> Desktop() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(root_ / "Desktop"))
      names.push_back(e.path().filename().string());
    return names;
  }

  bool Write(const std::string& target, const std::string& file, std::string* error) const {
    const std::string joined_target = Joined(target);
    const std::string joined_file = Joined(file);
    shortcut::Message message = {};
    const bool ok = shortcut::WriteLink(
        {joined_target.c_str(), joined_file.c_str(), shortcut::Action::kCreate}, &message);
    error->assign(message.text, message.length);
    return ok;
  }

  // The mode of an entry under the umask 022 that SetUp sets.
  static fs::perms EntryMode() { return static_cast<fs::perms>(0744); }

  void TearDown() override { umask(old_mask_); }

  mode_t old_mask_ = 0;
  // A test may take the write permission from the desktop folder; the scratch
  // directory gives it back before removing it.
  ScratchDir scratch_;
  // The paths that the tests expect in the entries all begin here.
  const fs::path root_ = scratch_.path();
};

TEST_F(Link, AProgramBecomesAnApplicationEntry) {
  MakeFile("app/tool", fs::perms::owner_all);
  std::string error;
  ASSERT_TRUE(Write("app/tool", "Desktop/Tool.lnk", &error)) << error;
  EXPECT_EQ(Desktop(), std::vector<std::string>{"Tool.desktop"});
  EXPECT_EQ(Read("Desktop/Tool.desktop"), "[Desktop Entry]\nType=Application\nName=Tool\n"
                                          "Icon=application-x-executable\nExec=\"" +
                                              (root_ / "app/tool").string() +
                                              "\"\n"
                                              "Path=" +
                                              (root_ / "app").string() + "\n");
  EXPECT_EQ(fs::status(root_ / "Desktop/Tool.desktop").permissions(), EntryMode());
}

TEST_F(Link, AnythingElseBecomesALinkEntry) {
  // A file this user may run makes a program, and so does a target that is
  // not there yet (an installer may make its shortcuts first); a folder, a
  // plain file and a path below a file are opened through their file URL.
  MakeFile("app/others", fs::perms::owner_read | fs::perms::owner_exec);
  MakeFile("app/plain", fs::perms::owner_read | fs::perms::owner_write);
  const struct {
    const char* target;
    const char* type;
  } cases[] = {
      {"app/others", "Type=Application\n"},
      {"app/plain", "Type=Link\n"},
      {"app", "Type=Link\n"},
      {"app/plain/below", "Type=Link\n"},
      {"app/missing", "Type=Application\n"},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(Write(c.target, "Desktop/Tool.lnk", &error)) << error;
    const std::string text = Read("Desktop/Tool.desktop");
    EXPECT_NE(text.find(c.type), std::string::npos) << c.target << ":\n" << text;
  }
  EXPECT_NE(Read("Desktop/Tool.desktop").find("Exec=\"" + root_.string() + "/app/missing\"\n"),
            std::string::npos);
}

TEST_F(Link, PathsAreMadeAbsoluteAndNormal) {
  MakeFile("app/tool", fs::perms::owner_all);
  std::string error;
  // The launcher puts the current directory in front of an absolute target too.
  ASSERT_TRUE(Write("app/./../app/tool", "Desktop//Tool.lnk", &error)) << error;
  EXPECT_NE(Read("Desktop/Tool.desktop").find("Exec=\"" + (root_ / "app/tool").string() + "\"\n"),
            std::string::npos);
}

TEST_F(Link, AnExistingEntryIsReplacedWholeAndNoTemporaryStays) {
  MakeFile("app/tool", fs::perms::owner_all);
  std::ofstream(root_ / "Desktop/Tool.desktop") << "# old\n[Desktop Entry]\n"
                                                << std::string(4096, 'x');
  fs::permissions(root_ / "Desktop/Tool.desktop", fs::perms::owner_read);
  std::string error;
  ASSERT_TRUE(Write("app/tool", "Desktop/Tool.lnk", &error)) << error;
  const std::string text = Read("Desktop/Tool.desktop");
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
  EXPECT_EQ(text.find("xxxx"), std::string::npos) << text;
  EXPECT_EQ(fs::status(root_ / "Desktop/Tool.desktop").permissions(), EntryMode());
  EXPECT_EQ(Desktop(), std::vector<std::string>{"Tool.desktop"});
}

TEST_F(Link, FailuresSayWhatFailedAndLeaveNothingBehind) {
  MakeFile("app/tool", fs::perms::owner_all);
  fs::create_directory(root_ / "Desktop/Taken.desktop");
  MakeFile("not-a-folder", fs::perms::owner_all);
  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"missing/Tool.lnk", "no such folder: "},
      {"not-a-folder/Tool.lnk", "no such folder: "},
      {"Desktop/Taken.lnk", "will not replace "},
      {"Desktop/..", "has no name"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Write("app/tool", c.file, &error)) << c.file;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
    EXPECT_EQ(Desktop(), std::vector<std::string>{"Taken.desktop"}) << c.file;
  }
}

TEST_F(Link, NamesEndInExactlyDotDesktop) {
  MakeFile("app/tool", fs::perms::owner_all);
  std::string error;
  ASSERT_TRUE(Write("app/tool", "Desktop/Tool.DESKTOP", &error)) << error;
  ASSERT_TRUE(Write("app/tool", "Desktop/Mine.desktop", &error)) << error;
  std::vector<std::string> names = Desktop();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Mine.desktop", "Tool.DESKTOP.desktop"}));
  EXPECT_NE(Read("Desktop/Tool.DESKTOP.desktop").find("\nName=Tool.DESKTOP\n"), std::string::npos);
  EXPECT_NE(Read("Desktop/Mine.desktop").find("\nName=Mine\n"), std::string::npos);
}

TEST_F(Link, NamesNoUserMeantAreRefused) {
  // Natively no drive stands before a colon; an ending alone would give a
  // hidden entry with no name.
  MakeFile("app/tool", fs::perms::owner_all);
  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"Desktop/C:Tool.lnk", "drive-relative"},
      {"Desktop/.desktop", "only the ending"},
      {"Desktop/.DESKTOP", "only the ending"},
      {"Desktop/.lnk", "only the ending"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Write("app/tool", c.file, &error)) << c.file;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.file << ": " << error;
    EXPECT_EQ(Desktop(), std::vector<std::string>{}) << c.file;
  }
}

TEST_F(Link, AFileThatIsNoEntryStaysAsItIs) {
  MakeFile("app/tool", fs::perms::owner_all);
  const std::string texts[] = {
      "the user's notes\n[Desktop Entry]\n",
      "",
      std::string(70000, '#') + "\n[Desktop Entry]\n",
      "[Desktop Action x]\n",
  };
  for (const std::string& text : texts) {
    std::ofstream(root_ / "Desktop/Tool.desktop", std::ios::binary) << text;
    std::string error;
    EXPECT_FALSE(Write("app/tool", "Desktop/Tool.lnk", &error));
    EXPECT_NE(error.find("will not replace "), std::string::npos) << error;
    EXPECT_NE(error.find("not a desktop entry"), std::string::npos) << error;
    EXPECT_EQ(Read("Desktop/Tool.desktop"), text);
    EXPECT_EQ(Desktop(), std::vector<std::string>{"Tool.desktop"});
  }
  // A pipe is neither read nor waited on; a link to the user's file leaves
  // both as they are.
  fs::remove(root_ / "Desktop/Tool.desktop");
  ASSERT_EQ(mkfifo((root_ / "Desktop/Tool.desktop").c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(Write("app/tool", "Desktop/Tool.lnk", &error));
  EXPECT_NE(error.find("not a desktop entry"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_fifo(root_ / "Desktop/Tool.desktop"));
  fs::remove(root_ / "Desktop/Tool.desktop");
  std::ofstream(root_ / "notes") << "mine";
  fs::create_symlink(root_ / "notes", root_ / "Desktop/Tool.desktop");
  EXPECT_FALSE(Write("app/tool", "Desktop/Tool.lnk", &error));
  EXPECT_TRUE(fs::is_symlink(root_ / "Desktop/Tool.desktop"));
  EXPECT_EQ(Read("notes"), "mine");
}

TEST_F(Link, NoFileOfTheTemporaryFormIsRemoved) {
  // What a killed run left under a temporary name is not removed on a guess:
  // no run searches the folder, and none of its files goes.
  MakeFile("app/tool", fs::perms::owner_all);
  std::ofstream(root_ / "Desktop/.shortcut-0123456789abcdef.tmp") << "[Desktop Entry]\n";
  std::ofstream(root_ / "Desktop/.~sc0123456789abcdef") << "the user's";
  std::string error;
  ASSERT_TRUE(Write("app/tool", "Desktop/Tool.lnk", &error)) << error;
  MakeFile("app/other", fs::perms::owner_all);
  ASSERT_TRUE(Write("app/other", "Desktop/Tool.lnk", &error)) << error;
  std::vector<std::string> names = Desktop();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".shortcut-0123456789abcdef.tmp",
                                             ".~sc0123456789abcdef", "Tool.desktop"}));
}

TEST_F(Link, TheFolderIsReachedThroughLinksOnlyInFoldersNoOneElseWrites) {
  // The desktop's path is walked one step at a time: a link in a folder that
  // only this user may write is followed (as /home -> /var/home), one in a
  // folder with a group or other write bit is refused, and so is a link at
  // the last step in such a folder.
  MakeFile("app/tool", fs::perms::owner_all);
  fs::create_directories(root_ / "private/real");
  fs::create_directory_symlink(root_ / "private/real", root_ / "private/desk");
  fs::create_directory_symlink("../private/desk", root_ / "app/relative");
  std::string error;
  for (const char* file : {"private/desk/Tool.lnk", "app/relative/Tool.lnk"}) {
    ASSERT_TRUE(Write("app/tool", file, &error)) << file << ": " << error;
    EXPECT_TRUE(fs::exists(root_ / "private/real/Tool.desktop")) << file;
    fs::remove(root_ / "private/real/Tool.desktop");
  }
  for (const fs::perms bits : {fs::perms::group_write, fs::perms::others_write}) {
    fs::permissions(root_ / "private", bits, fs::perm_options::add);
    for (const char* file : {"private/desk/Tool.lnk", "app/relative/Tool.lnk"}) {
      EXPECT_FALSE(Write("app/tool", file, &error)) << file;
      EXPECT_NE(error.find("the step desk is a symbolic link in a folder that others may write"),
                std::string::npos)
          << error;
      EXPECT_FALSE(fs::exists(root_ / "private/real/Tool.desktop")) << file;
    }
    fs::permissions(root_ / "private", bits, fs::perm_options::remove);
  }
}

TEST_F(Link, AFileOfTheFolderOnTheWayIsNoFolder) {
  MakeFile("app/tool", fs::perms::owner_all);
  fs::create_directory_symlink(root_ / "nowhere", root_ / "Desktop/dangling");
  std::string error;
  for (const char* file : {"app/tool/Tool.lnk", "Desktop/dangling/Tool.lnk"}) {
    EXPECT_FALSE(Write("app/tool", file, &error)) << file;
    EXPECT_NE(error.find("no such folder: "), std::string::npos) << file << ": " << error;
  }
}

TEST_F(Link, AWriteThatTakesNoByteSaysSo) {
  // A write may take no byte and set no errno; the report names that, not
  // whatever errno held before. A failure that sets errno reports it.
  MakeFile("app/tool", fs::perms::owner_all);
  const struct {
    int code;
    const char* error;
  } cases[] = {
      {0, "the system took none of the bytes and gave no reason"},
      {ENOSPC, "No space left on device"},
  };
  for (const auto& c : cases) {
    errno = 0;
    shortcut::ToolSeamFailAt(shortcut::kToolWrite, 1, c.code);
    std::string error;
    EXPECT_FALSE(Write("app/tool", "Desktop/Tool.lnk", &error));
    EXPECT_NE(error.find("cannot write "), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find("Success"), std::string::npos) << error;
    EXPECT_EQ(Desktop(), std::vector<std::string>{});
  }
}

// Root writes into any folder: as root the write runs in a child process as
// the unprivileged user nobody (65534), to whom the scratch tree is handed.
// Returns whether the write succeeded and its message, through a pipe.
bool WriteAsNobody(const fs::path& root, const std::function<bool(std::string*)>& attempt,
                   std::string* error) {
  const uid_t nobody = 65534;
  if (chown(root.c_str(), nobody, nobody) != 0) return false;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (lchown(e.path().c_str(), nobody, nobody) != 0) return false;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::string message;
    const bool dropped = setgroups(0, nullptr) == 0 && setresgid(nobody, nobody, nobody) == 0 &&
                         setresuid(nobody, nobody, nobody) == 0;
    const char verdict = !dropped ? 'x' : attempt(&message) ? 'y' : 'n';
    message.insert(message.begin(), verdict);
    const bool sent =
        write(pipe_ends[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    _exit(sent ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
    answer.append(buffer, static_cast<size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not report";
  EXPECT_FALSE(answer.empty() || answer[0] == 'x') << "the child could not become nobody";
  if (answer.empty()) return false;
  error->assign(answer, 1, std::string::npos);
  return answer[0] == 'y';
}

TEST_F(Link, AFolderWithoutWritePermissionIsRefused) {
  MakeFile("app/tool", fs::perms::owner_all);
  fs::permissions(root_ / "Desktop", fs::perms::owner_read | fs::perms::owner_exec);
  const auto write = [this](std::string* error) {
    return Write("app/tool", "Desktop/Tool.lnk", error);
  };
  std::string error;
  bool written;
  if (geteuid() == 0) {
    written = WriteAsNobody(root_, write, &error);
  } else {
    if (std::ofstream(root_ / "Desktop/probe"))
      GTEST_SKIP() << "this user writes into any folder without being root (a capability)";
    written = write(&error);
  }
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("cannot write in "), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(Desktop(), std::vector<std::string>{});
}

} // namespace
