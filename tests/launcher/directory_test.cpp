// SPDX-License-Identifier: Zlib
// ReadCurrentDirectory: the text as the system gives it, a directory of any
// length read whole, and every way in which the directory counts as unreadable.
#include "launcher/directory.h"
#include "platform/posix/seam.h"
#include "tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads the directory; the text, or "<unreadable>" when the read gave none.
std::string Read(ErrorSlot& slot) {
  DirectoryBuffer buffer;
  Text directory = {"<untouched>", 11};
  bool read = ReadCurrentDirectory(buffer, &directory, slot);
  std::string got = read ? std::string(directory.bytes, directory.length) : "<unreadable>";
  if (!read) {
    EXPECT_EQ(std::string(directory.bytes, directory.length), "<untouched>");
  }
  ReleaseDirectoryBuffer(buffer);
  return got;
}

// A chain of subfolders below the current directory that makes the current
// directory exactly length bytes long. It is entered one relative step at a
// time, so that no step meets the system's limit on a path, and it is left and
// removed the same way.
class DeepDirectory {
public:
  DeepDirectory(const std::string& from, size_t length) : path_(from) {
    while (path_.size() + 1 < length) {
      size_t remaining = length - path_.size();
      size_t step = std::min<size_t>(200, remaining - 1);
      if (remaining - 1 - step == 1) step--; // a last step needs a slash and a byte
      names_.push_back(std::string(step, 'd'));
      EXPECT_EQ(mkdir(names_.back().c_str(), 0700), 0);
      EXPECT_EQ(chdir(names_.back().c_str()), 0);
      path_ += "/" + names_.back();
    }
  }
  ~DeepDirectory() {
    for (size_t i = names_.size(); i > 0; i--) {
      EXPECT_EQ(chdir(".."), 0);
      EXPECT_EQ(rmdir(names_[i - 1].c_str()), 0);
    }
  }
  const std::string& path() const { return path_; }

private:
  std::string path_;
  std::vector<std::string> names_;
};

TEST(ReadCurrentDirectory, GivesTheDirectoryAndRecordsNothing) {
  ScratchCwd scratch;
  SeamReset();
  ErrorSlot slot = 0;
  EXPECT_EQ(Read(slot), scratch.path().string());
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(SeamCalls(kSeamGetCurrentDirectoryA), 1u);
}

// The buffer holds 259 bytes and the zero. A longer directory makes the call
// return the size it needs; it is read a second time into a block of that size
// and comes back whole, far beyond MAX_PATH and the system's PATH_MAX too.
TEST(ReadCurrentDirectory, ADirectoryThatDoesNotFitIsReadAgainWhole) {
  ScratchCwd scratch;
  ASSERT_LT(scratch.path().string().size(), 200u) << "the scratch directory lies too deep";
  struct {
    size_t length;
    uint32_t calls;
  } cases[] = {{259, 1}, {260, 2}, {261, 2}, {400, 2}, {5000, 2}};
  for (const auto& c : cases) {
    DeepDirectory deep(scratch.path().string(), c.length);
    ASSERT_EQ(deep.path().size(), c.length);
    SeamReset();
    ErrorSlot slot = 0;
    EXPECT_EQ(Read(slot), deep.path()) << c.length;
    EXPECT_EQ(slot, 0) << c.length;
    EXPECT_EQ(SeamCalls(kSeamGetCurrentDirectoryA), c.calls) << c.length;
  }
}

// A failure by the last-error code is recorded with its own kind; a call that
// returns 0 while leaving a code of 40 or more still filled nothing, so it is
// unreadable too. In a long directory the second read can fail the same ways,
// and the block for it may not be had.
TEST(ReadCurrentDirectory, UnreadableGivesNoTextAndRecords) {
  const uint32_t kNoFault = 0xFFFFFFFFu;
  struct {
    size_t length; // 0: the scratch directory itself
    SeamCall call;
    uint32_t nth;
    uint32_t code;
    ErrorSlot slot;
  } cases[] = {
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_PATH_NOT_FOUND,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND))},
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_ACCESS_DENIED,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_ACCESS_DENIED))},
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_INVALID_PARAMETER, 0x8000 | kFailPathAccess},
      {0, kSeamGetCurrentDirectoryA, 1, ERROR_SUCCESS, 0x8000 | kFailPathAccess},
      {300, kSeamGetCurrentDirectoryA, 2, ERROR_PATH_NOT_FOUND,
       static_cast<ErrorSlot>(0x8000 | FailureKindOf(ERROR_PATH_NOT_FOUND))},
      {300, kSeamGetCurrentDirectoryA, 2, ERROR_SUCCESS, 0x8000 | kFailPathAccess},
      {300, kSeamHeapAlloc, 1, kNoFault, 0x8000 | kFailOutOfMemory},
  };
  for (const auto& c : cases) {
    ScratchCwd scratch;
    DeepDirectory deep(scratch.path().string(), c.length);
    SeamReset();
    SeamFailAt(c.call, c.nth, c.code == kNoFault ? 0 : c.code);
    ErrorSlot slot = 0;
    EXPECT_EQ(Read(slot), "<unreadable>") << c.length << " " << c.code;
    EXPECT_EQ(slot, c.slot) << c.length << " " << c.code;
  }
}

} // namespace
