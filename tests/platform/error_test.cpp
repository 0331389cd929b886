// SPDX-License-Identifier: Zlib
// What the errno-to-code table gives for any errno, and the process-wide
// error mode.
#include "platform/posix/internal.h"

#include <gtest/gtest.h>

namespace {

// The codes of particular errors are checked where the calls meet them
// (file_test, share_test, process_test); here, what holds for every
// errno: only 0 is success, and one the table does not know is a general
// failure.
TEST(CodeOfErrno, OnlyNoErrorIsSuccess) {
  EXPECT_EQ(CodeOfErrno(0), DWORD{ERROR_SUCCESS});
  for (int error = 1; error < 4096; error++)
    EXPECT_NE(CodeOfErrno(error), DWORD{ERROR_SUCCESS}) << "errno " << error;
}

TEST(CodeOfErrno, AnUnknownErrnoIsAGeneralFailure) {
  EXPECT_EQ(CodeOfErrno(4095), DWORD{ERROR_GEN_FAILURE});
  EXPECT_EQ(CodeOfErrno(-1), DWORD{ERROR_GEN_FAILURE});
}

TEST(SetErrorMode, ReturnsThePreviousModeOfTheWholeProcess) {
  UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(SetErrorMode(0x8001), UINT{SEM_NOGPFAULTERRORBOX});
  EXPECT_EQ(GetErrorMode(), 0x8001u);
  SetErrorMode(before);
}

} // namespace
