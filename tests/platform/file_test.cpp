// SPDX-License-Identifier: Zlib
// Files with Windows semantics: dispositions, last-error codes, share modes,
// the read-only attribute and device types.
#include "platform/api.h"
#include "tests/platform/open.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Rows reuse the names "new" and "old", so each one first clears its name and, if asked, writes
// "old" there, which keeps a row from depending on the row before it.
TEST(CreateFile, SetsTheLastErrorCodeByWhetherTheFileWasThere) {
  ScratchDir dir;
  struct {
    const char* name;
    bool present;
    DWORD disposition;
    bool opens;
    // Checked whether or not the open succeeds: opening "old" with OPEN_ALWAYS returns a valid
    // handle and still leaves ERROR_ALREADY_EXISTS.
    DWORD code;
    const char* after; // the file's bytes afterwards, or null when absent
  } cases[] = {
      {"new", false, OPEN_ALWAYS, true, 0, ""},
      {"old", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"old", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"new", false, CREATE_ALWAYS, true, 0, ""},
      {"old", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"new", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"old", true, OPEN_EXISTING, true, 0, "old"},
      {"old", true, TRUNCATE_EXISTING, true, 0, ""},
      {"missing/new", false, OPEN_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"missing\\new", false, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"a*b", false, OPEN_ALWAYS, false, ERROR_INVALID_NAME, nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir.File(c.name));
    if (c.present) dir.Write(c.name, "old");
    // A nonzero code is planted first, so a row that expects 0 passes only if the successful open
    // itself resets the code.
    SetLastError(ERROR_FILE_NOT_FOUND);
    HANDLE h = Open(dir.File(c.name), GENERIC_WRITE, 0, c.disposition);
    SCOPED_TRACE(std::string(c.name) + " disposition " + std::to_string(c.disposition));
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.code);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // Null and "" are different expectations: null means no file may be left behind, "" means a
    // file that exists and is empty.
    EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(dir.Read(c.name), c.after);
    }
  }
}

// Both share modes count, not just the holder's. The first open reads and the second writes; a 0
// on either side refuses the second, and it opens in the one row where neither is 0.
TEST(CreateFile, ShareModesHoldAgainstEveryOtherOpen) {
  ScratchDir dir;
  dir.Write("f", "held");
  struct {
    DWORD firstShare;
    DWORD secondShare;
    bool secondOpens;
  } cases[] = {
      {0, 0, false},
      {0, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {FILE_SHARE_READ | FILE_SHARE_WRITE, 0, false},
      {FILE_SHARE_READ, FILE_SHARE_READ, true},
  };
  for (const auto& c : cases) {
    HANDLE first = Open(dir.File("f"), GENERIC_READ, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Rows that expect a refusal ask for CREATE_ALWAYS, so a layer that emptied the file before
    // checking the share mode would lose "held". The row that opens uses OPEN_EXISTING, which
    // keeps the bytes.
    HANDLE second = Open(dir.File("f"), GENERIC_WRITE, c.secondShare,
                         c.secondOpens ? OPEN_EXISTING : CREATE_ALWAYS);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second != INVALID_HANDLE_VALUE) {
      CloseHandle(second);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      EXPECT_EQ(dir.Read("f"), "held"); // a refused CREATE_ALWAYS empties nothing
    }
    // The holder must be gone before the next row, whose own first open would otherwise meet it.
    CloseHandle(first);
  }
  // Once the holder closes, the file is free again.
  HANDLE again = Open(dir.File("f"), GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

// The refusal is expected whatever user runs the tests. Linux lets root write despite the mode
// bits, so a kernel permission check alone would not be enough for that user.
TEST(CreateFile, AFileWithoutWriteBitsIsReadOnlyForEveryoneAndADirectoryIsNoFile) {
  ScratchDir dir;
  dir.Write("ro", "keep");
  std::filesystem::permissions(dir.File("ro"), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read);
  std::filesystem::create_directory(dir.File("d"));
  for (const char* name : {"ro", "d"}) {
    // OPEN_ALWAYS must give ERROR_ACCESS_DENIED here and not ERROR_ALREADY_EXISTS, and
    // CREATE_ALWAYS must be refused before it empties "ro", which the read after the loops checks.
    for (DWORD disposition : {OPEN_ALWAYS, CREATE_ALWAYS, OPEN_EXISTING}) {
      HANDLE h = Open(dir.File(name), GENERIC_WRITE, 0, disposition);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name << " " << disposition;
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
  }
  EXPECT_EQ(dir.Read("ro"), "keep");
  // Missing write bits bar only writing; a read open of the same file still succeeds.
  HANDLE reader = Open(dir.File("ro"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
}

TEST(Files, WriteTruncateAndTypeFollowWindows) {
  ScratchDir dir;
  dir.Write("f", "0123456789");
  HANDLE h = Open(dir.File("f"), GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
  // Planted after the open, because a successful open sets the code itself.
  SetLastError(77);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  // Starts at a wrong value, so the 3 below must come from WriteFile.
  DWORD written = 99;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  // The write left the position at 3, so "abc3456789" is cut to "abc".
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetLastError(), 77u); // success leaves the code untouched
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(dir.Read("f"), "abc");
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Reads, writes and moves share one position. The read of 3 leaves it at 3, "ab" fills bytes 3 and
// 4, and the cut at 5 gives "012ab".
TEST(Files, SetEndOfFileCutsWhereWritesReadsAndMovesLeftThePosition) {
  ScratchDir dir;
  dir.Write("f", "0123456789");
  HANDLE h = Open(dir.File("f"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char bytes[4];
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(h, bytes, 3, &count, nullptr));
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(WriteFile(h, "ab", 2, &count, nullptr));
  EXPECT_TRUE(SetEndOfFile(h));
  // Read while the handle is still open, so the written bytes must already be in the file and not
  // wait for CloseHandle.
  EXPECT_EQ(dir.Read("f"), "012ab");
  // The file has 5 bytes now, so one back from the end is position 4.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 4u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(dir.Read("f"), "012a");
  // Cutting does not move the position: it is still 4, and two back is 2. "XYZ" then covers bytes
  // 2 to 4 and ends at 5, where the next cut keeps all of "01XYZ".
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 2u);
  EXPECT_TRUE(WriteFile(h, "XYZ", 3, &count, nullptr));
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(dir.Read("f"), "01XYZ");
  // A position beyond the end makes the file longer.
  EXPECT_EQ(SetFilePointer(h, 7, nullptr, FILE_BEGIN), 7u);
  EXPECT_TRUE(SetEndOfFile(h));
  // The length is given because a string built from the literal alone would stop at its first zero
  // byte.
  EXPECT_EQ(dir.Read("f"), std::string("01XYZ\0\0", 7));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Files, ANewFileIsADiskFileAtPositionZero) {
  ScratchDir dir;
  HANDLE h = Open(dir.File("new"), GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
  DWORD count = 0;
  EXPECT_TRUE(WriteFile(h, "kovra\r\n", 7, &count, nullptr));
  // Cuts at 7, just after the text. If the write had not moved the position, this would empty the
  // file.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(dir.Read("new"), "kovra\r\n");
}

// On Linux, /dev/full accepts an open but fails writes for lack of space, so a full disk can be
// tested without filling one.
TEST(Files, AFullDeviceFailsTruncationAndWritesAsWindowsDoes) {
  HANDLE h = Open("/dev/full", GENERIC_WRITE, 0, OPEN_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileType(h), FILE_TYPE_CHAR);
  EXPECT_FALSE(SetEndOfFile(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(h, "kovra", 5, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  // A failed write must still store 0 over the 99.
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Files, APipeHasNoFilePointerAndNoEndToMove) {
  // As under Wine: both calls fail with ERROR_INVALID_FUNCTION, and writing
  // goes through to the reader.
  ScratchDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  // Both ends are open at once, so each must share reading and writing; with share mode 0 the
  // second open would be refused.
  const DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // The reader opens first, on the same thread as the writer, so this open must return without
  // waiting for a writer.
  HANDLE reader = CreateFileA(fifo.c_str(), GENERIC_READ, shared, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE writer = Open(fifo, GENERIC_WRITE, shared, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(writer), FILE_TYPE_PIPE);
  EXPECT_EQ(SetFilePointer(writer, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(SetEndOfFile(writer));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writer, "kovra", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(CloseHandle(writer));
  char got[8] = {};
  DWORD read = 0;
  // The writer is already closed, but its 5 bytes stay in the pipe. The read asks for 8 and
  // succeeds with the 5 there are.
  EXPECT_TRUE(ReadFile(reader, got, sizeof got, &read, nullptr));
  EXPECT_EQ(std::string(got, read), "kovra");
  EXPECT_TRUE(CloseHandle(reader));
}

TEST(CurrentDirectory, ReportsTheSizeNeededWhenTheBufferIsTooSmall) {
  char buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(buffer), std::filesystem::current_path().string());
  // One byte short of the zero: the whole buffer, as given, stays untouched.
  std::string small(n, 'x');
  SetLastError(55);
  // On success the result leaves out the closing zero, but a size needed includes it: for "/tmp"
  // the first call gives 4, and a 4-byte buffer gives 5.
  EXPECT_EQ(GetCurrentDirectoryA(n, small.data()), n + 1);
  EXPECT_EQ(small, std::string(n, 'x'));
  // A buffer that is too small shows only in the return value, not in the last-error code.
  EXPECT_EQ(GetLastError(), 55u);
}

} // namespace
