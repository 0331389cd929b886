// SPDX-License-Identifier: Zlib
// Child processes: how a program is found, what it is handed, and waiting.
#include "platform/api.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Starts the command line in the directory and waits; returns the result of
// CreateProcessA and, through code, the exit code or the last-error code.
BOOL Start(const char* application, std::string line, const std::string& directory, DWORD* code,
           WORD show = SW_MINIMIZE) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION process = {};
  SetLastError(ERROR_INVALID_HANDLE);
  if (!CreateProcessA(application, &line[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                      &startup, &process)) {
    *code = GetLastError();
    return FALSE;
  }
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(process.hProcess, code));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

class ProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(STAND_IN_DIR) + ":" + saved_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_.c_str(), 1); }
  ScratchDir dir_;
  std::string saved_;
};

TEST_F(ProcessTest, ABareNameIsFoundOnPathAndGetsTheExactLineAndStartupRecord) {
  const std::string line = "shortcut /A:C /T:\"x\\y z\" \xe9\t\"";
  DWORD code = 1;
  ASSERT_TRUE(Start(nullptr, line, dir_.File(""), &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(dir_.Read("shortcut.calls"), "1\n6\n" + std::to_string(line.size()) + "\n" + line);
}

TEST_F(ProcessTest, TheCurrentDirectoryIsNeverSearchedAndMissingProgramsFail) {
  // A program of that name in the child's directory, but not on PATH.
  dir_.Write("nosuchtool", "#!/bin/sh\n");
  std::filesystem::permissions(dir_.File("nosuchtool"), std::filesystem::perms::owner_all);
  std::filesystem::current_path(dir_.File(""));
  DWORD code = 0;
  EXPECT_FALSE(Start(nullptr, "nosuchtool x", dir_.File(""), &code));
  EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
  std::filesystem::current_path("/");
}

TEST_F(ProcessTest, APathEntryThatIsNotAbsoluteIsNeverSearched) {
  // The stand-in planted in the current directory and in a directory below it,
  // each reachable only through a relative entry of PATH.
  std::filesystem::create_directory(dir_.File("bin"));
  for (const char* place : {"shortcut", "bin/shortcut"})
    std::filesystem::copy_file(std::string(STAND_IN_DIR) + "/shortcut", dir_.File(place));
  std::filesystem::current_path(dir_.File(""));
  for (const char* entry : {".", "./", "bin", "bin/", ""}) {
    SCOPED_TRACE(std::string("PATH entry \"") + entry + "\"");
    setenv("PATH", (std::string(entry) + ":/usr/bin:/bin").c_str(), 1);
    DWORD code = 0;
    EXPECT_FALSE(Start(nullptr, "shortcut x", dir_.File(""), &code));
    EXPECT_EQ(code, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("shortcut.calls")));
  }
  // The same directory named absolutely is searched.
  setenv("PATH", dir_.File("bin").c_str(), 1);
  DWORD code = 1;
  EXPECT_TRUE(Start(nullptr, "shortcut x", dir_.File(""), &code));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("shortcut.calls")));
  std::filesystem::current_path("/");
}

TEST_F(ProcessTest, TheChildsStandardStreamsAreDevNull) {
  // The shell's own descriptors, read by a child of it whose output goes
  // through a pipe to a file (the shell itself redirects nothing of its own).
  DWORD code = 1;
  ASSERT_TRUE(Start("/bin/sh",
                    "sh -c \"readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | cat >fds\"",
                    dir_.File(""), &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(dir_.Read("fds"), "/dev/null\n/dev/null\n/dev/null\n");
}

bool Ignores(unsigned long long mask, int signal) {
  return (mask & (1ull << (signal - 1))) != 0;
}

// The signals of one of the mask lines of a /proc status text.
unsigned long long SignalLine(const std::string& status, const std::string& name) {
  size_t at = status.find(name + ":\t");
  EXPECT_NE(at, std::string::npos) << status;
  return at == std::string::npos ? 0
                                 : std::stoull(status.substr(at + name.size() + 2), nullptr, 16);
}

TEST_F(ProcessTest, AChildStartsWithNoSignalBlockedAndTheDefaultActionsTheLayerChanges) {
  // A share mode 0 open takes a lease, and SIGIO is ignored from then on in
  // this process; the first write to a pipe makes SIGPIPE ignored; the
  // programs' start-up ignores SIGXFSZ. An ignored signal would stay ignored
  // across exec, and a blocked one blocked.
  dir_.Write("f", "");
  HANDLE file = CreateFileA(dir_.File("f").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  ASSERT_EQ(std::system(("mkfifo " + dir_.File("pipe")).c_str()), 0);
  HANDLE reader = CreateFileA(dir_.File("pipe").c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileA(dir_.File("pipe").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writer, "x", 1, &written, nullptr));
  CloseHandle(writer);
  CloseHandle(reader);
  signal(SIGXFSZ, SIG_IGN);
  // A caller that blocks signals, one of them pending: the pending one must
  // not reach this process when the child's mask is emptied.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGALRM);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &old), 0);
  raise(SIGUSR1);
  std::ifstream self("/proc/self/status");
  std::string status((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  unsigned long long parent = SignalLine(status, "SigIgn");
  ASSERT_TRUE(Ignores(parent, SIGPIPE) && Ignores(parent, SIGIO) && Ignores(parent, SIGXFSZ))
      << std::hex << parent;

  DWORD code = 1;
  ASSERT_TRUE(
      Start("/bin/sh", "sh -c \"grep Sig /proc/$$/status | cat >signals\"", dir_.File(""), &code));
  const std::string child = dir_.Read("signals");
  for (int signal : {SIGPIPE, SIGIO, SIGXFSZ})
    EXPECT_FALSE(Ignores(SignalLine(child, "SigIgn"), signal)) << signal << " ignored in the child";
  EXPECT_EQ(SignalLine(child, "SigBlk"), 0u) << child;
  EXPECT_EQ(SignalLine(child, "SigPnd"), 0u) << child;
  // Still pending here, and still blocked: this process was never woken by it.
  sigset_t pending;
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_TRUE(sigismember(&pending, SIGUSR1));
  signal(SIGUSR1, SIG_IGN);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  signal(SIGUSR1, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
}

TEST_F(ProcessTest, ACommandLineOf32767CharactersWithItsZeroIsTheLongestThatStarts) {
  std::string tool = std::string(STAND_IN_DIR) + "/shortcut";
  for (size_t length : {size_t{32766}, size_t{32767}, size_t{40000}}) {
    SCOPED_TRACE(length);
    std::filesystem::remove(dir_.File("shortcut.calls"));
    std::string line = "shortcut " + std::string(length - 9, 'x');
    DWORD code = 1;
    BOOL started = Start(tool.c_str(), line, dir_.File(""), &code);
    EXPECT_EQ(started, length < 32767);
    EXPECT_EQ(code, length < 32767 ? 0u : ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(std::filesystem::exists(dir_.File("shortcut.calls")), length < 32767);
  }
}

TEST_F(ProcessTest, AlongPathADirectoryOfTheNameIsPassedOverAndAFileThatWillNotRunEndsTheSearch) {
  ScratchDir first;
  std::filesystem::create_directory(first.File("shortcut"));
  ScratchDir empty;
  ScratchDir locked;
  locked.Write("shortcut", "#!/bin/sh\n");
  std::filesystem::permissions(locked.File("shortcut"), std::filesystem::perms::owner_read);
  const struct {
    std::string path;
    BOOL started;
    DWORD code;
  } cases[] = {
      {first.File("") + ":" + empty.File("") + ":" + STAND_IN_DIR, TRUE, 0},
      {locked.File("") + ":" + STAND_IN_DIR, FALSE, ERROR_ACCESS_DENIED},
      {first.File("") + ":" + empty.File(""), FALSE, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove(dir_.File("shortcut.calls"));
    setenv("PATH", c.path.c_str(), 1);
    DWORD code = 1;
    EXPECT_EQ(Start(nullptr, "shortcut x", dir_.File(""), &code), c.started);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(std::filesystem::exists(dir_.File("shortcut.calls")), c.started == TRUE);
  }
}

TEST_F(ProcessTest, AFileThatIsNoProgramFailsToStart) {
  ScratchDir bin;
  bin.Write("shortcut", "not a program\n");
  std::filesystem::permissions(bin.File("shortcut"), std::filesystem::perms::owner_all);
  setenv("PATH", bin.File("").c_str(), 1);
  DWORD code = 0;
  EXPECT_FALSE(Start(nullptr, "shortcut x", dir_.File(""), &code));
  EXPECT_EQ(code, ERROR_BAD_EXE_FORMAT);
}

TEST_F(ProcessTest, TheApplicationNameIsUsedAsGivenAndACrashGivesAnExceptionCode) {
  std::string tool = std::string(STAND_IN_DIR) + "/shortcut";
  dir_.Write("shortcut.crash", "");
  DWORD code = 0;
  ASSERT_TRUE(Start(tool.c_str(), "anything at all", dir_.File(""), &code, SW_HIDE));
  EXPECT_EQ(code, 0xC0000005u);
  EXPECT_EQ(dir_.Read("shortcut.calls"), "1\n0\n15\nanything at all");
}

// With no slot left for the process's handles, or only for one of them, no
// child is started, since no one could wait for it, and the call fails with
// ERROR_TOO_MANY_OPEN_FILES; once slots are free again it starts.
TEST_F(ProcessTest, WithoutRoomForItsHandlesNoChildIsStarted) {
  std::vector<HANDLE> held;
  for (;;) {
    HANDLE h = CreateFileA("/dev/null", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) break;
    held.push_back(h);
  }
  ASSERT_FALSE(held.empty());
  for (int room : {0, 1}) {
    SCOPED_TRACE(room);
    for (int i = 0; i < room; i++) {
      CloseHandle(held.back());
      held.pop_back();
    }
    DWORD code = 0;
    EXPECT_FALSE(Start(nullptr, "shortcut x", dir_.File(""), &code));
    EXPECT_EQ(code, ERROR_TOO_MANY_OPEN_FILES);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("shortcut.calls")));
  }
  CloseHandle(held.back());
  held.pop_back();
  DWORD code = 1;
  EXPECT_TRUE(Start(nullptr, "shortcut x", dir_.File(""), &code));
  EXPECT_EQ(code, 0u);
  for (HANDLE h : held)
    CloseHandle(h);
}

TEST(WaitForSingleObject, ANullHandleFailsAtOnce) {
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
