// Child processes: how a program is found, what it is handed, and waiting.
#include "platform/api.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(WaitForSingleObject, ANullHandleFailsAtOnce) {
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
