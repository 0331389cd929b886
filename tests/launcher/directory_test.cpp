// ReadCurrentDirectory: the text as the system gives it, and every way in which
// the directory counts as unreadable.
#include "launcher/directory.h"
#include "platform/posix/seam.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string String(Text t) {
  return std::string(t.bytes, t.length);
}

TEST(ReadCurrentDirectory, GivesTheDirectoryAndRecordsNothing) {
  ScratchCwd scratch;
  SeamReset();
  DirectoryBuffer buffer;
  ErrorSlot slot = 0;
  EXPECT_EQ(String(ReadCurrentDirectory(buffer, slot)), scratch.path().string());
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(SeamCalls(kSeamGetCurrentDirectoryA), 1u);
}

// A failure by the last-error code is recorded with its own kind; a call that
// returns 0 while leaving a code of 40 or more still filled nothing, so it is
// unreadable too.
TEST(ReadCurrentDirectory, UnreadableGivesAnEmptyTextAndRecords) {
  struct {
    uint32_t code;
    ErrorSlot slot;
  } cases[] = {
      {ERROR_PATH_NOT_FOUND, static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND))},
      {ERROR_ACCESS_DENIED, static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_ACCESS_DENIED))},
      {ERROR_INVALID_PARAMETER, 0x8000 | kFailPathAccess},
      {ERROR_SUCCESS, 0x8000 | kFailPathAccess},
  };
  for (const auto& c : cases) {
    SeamReset();
    SeamFailAt(kSeamGetCurrentDirectoryA, 1, c.code);
    DirectoryBuffer buffer;
    ErrorSlot slot = 0;
    Text directory = ReadCurrentDirectory(buffer, slot);
    EXPECT_EQ(directory.length, 0u) << c.code;
    EXPECT_EQ(slot, c.slot) << c.code;
  }
}

// The buffer holds 259 bytes and the zero. A longer directory makes the call
// return the size it would need and leave the buffer as it was; that buffer is
// never read.
TEST(ReadCurrentDirectory, ADirectoryThatDoesNotFitIsUnreadable) {
  ScratchCwd scratch;
  std::filesystem::path base = scratch.path() / std::string(200, 'd');
  std::filesystem::create_directory(base);
  std::string prefix = base.string() + "/";
  ASSERT_LT(prefix.size(), 259u) << "the scratch directory lies too deep for this test";
  for (size_t length : {259u, 260u, 400u}) {
    std::filesystem::path deep = prefix + std::string(length - prefix.size(), 'e');
    std::filesystem::create_directory(deep);
    std::filesystem::current_path(deep);
    DirectoryBuffer buffer;
    ErrorSlot slot = 0;
    std::string got = String(ReadCurrentDirectory(buffer, slot));
    if (length < sizeof buffer.bytes) {
      EXPECT_EQ(got, deep.string());
      EXPECT_EQ(slot, 0);
    } else {
      EXPECT_EQ(got, "") << length;
      EXPECT_EQ(slot, 0x8000 | kFailPathAccess) << length;
    }
  }
}

} // namespace
