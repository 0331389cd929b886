// SPDX-License-Identifier: Zlib
// The errno-to-code table and the process-wide error mode.
#include "platform/posix/internal.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(CodeOfErrno, MapsTheErrorsTheLayerMeets) {
  struct {
    int error;
    DWORD code;
  } cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},
      {EBADF, ERROR_INVALID_HANDLE},
      {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},
      {EROFS, ERROR_WRITE_PROTECT},
      {ENOEXEC, ERROR_BAD_EXE_FORMAT},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EIO, ERROR_GEN_FAILURE},
      {EOWNERDEAD, ERROR_GEN_FAILURE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodeOfErrno(c.error), c.code) << "errno " << c.error;
}

TEST(SetErrorMode, ReturnsThePreviousModeOfTheWholeProcess) {
  UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(SetErrorMode(0x8001), UINT{SEM_NOGPFAULTERRORBOX});
  EXPECT_EQ(GetErrorMode(), 0x8001u);
  SetErrorMode(before);
}

} // namespace
