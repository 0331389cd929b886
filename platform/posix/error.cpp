// SPDX-License-Identifier: Zlib
// POSIX side: the last-error code, the error mode and the errno-to-code table.
#include "platform/posix/internal.h"

#include <errno.h>

namespace {

// Each thread has its own code, starting at 0, so a failure on one thread never replaces the code
// that another is about to read.
thread_local DWORD tLastError = 0;

// A process-wide setting, as on Windows; only the guarded calls change it.
UINT gErrorMode = 0;

} // namespace

DWORD GetLastError(void) {
  return tLastError;
}

void SetLastError(DWORD code) {
  tLastError = code;
}

// The exchange stores the new mode and returns the old one in a single step, so of two callers at
// once neither loses sight of the other's value, and passing the result back restores the earlier
// mode.
UINT SetErrorMode(UINT mode) {
  return __atomic_exchange_n(&gErrorMode, mode, __ATOMIC_SEQ_CST);
}

UINT GetErrorMode(void) {
  return __atomic_load_n(&gErrorMode, __ATOMIC_SEQ_CST);
}

// One case a line; errno values without an entry map to ERROR_GEN_FAILURE.
DWORD CodeOfErrno(int error) {
  switch (error) {
  case 0: return ERROR_SUCCESS;
  case EPERM: return ERROR_ACCESS_DENIED;
  // ENOENT alone can't tell a missing file from a missing folder, so CreateFileA asks MissingCode
  // instead of coming here with it.
  case ENOENT: return ERROR_FILE_NOT_FOUND;
  case ESRCH: return ERROR_INVALID_HANDLE;
  case EINTR: return ERROR_GEN_FAILURE;
  case EIO: return ERROR_GEN_FAILURE;
  case ENXIO: return ERROR_PIPE_NOT_CONNECTED;
  case E2BIG: return ERROR_INVALID_PARAMETER;
  case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
  case EBADF: return ERROR_INVALID_HANDLE;
  case ECHILD: return ERROR_INVALID_HANDLE;
  // OpenInFolder gives EAGAIN when its eight rounds settle nothing, so CreateFileA then reports a
  // sharing violation.
  case EAGAIN: return ERROR_SHARING_VIOLATION;
  case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
  case EACCES: return ERROR_ACCESS_DENIED;
  case EFAULT: return ERROR_INVALID_PARAMETER;
  case EBUSY: return ERROR_BUSY;
  case EEXIST: return ERROR_FILE_EXISTS;
  case EXDEV: return ERROR_NOT_SAME_DEVICE;
  case ENODEV: return ERROR_BAD_UNIT;
  // OpenThroughLink turns ENOENT into ENOTDIR for a link into a missing folder, which yields this
  // code and bypasses MissingCode.
  case ENOTDIR: return ERROR_PATH_NOT_FOUND;
  case EISDIR: return ERROR_ACCESS_DENIED;
  case EINVAL: return ERROR_INVALID_PARAMETER;
  case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
  case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
  case ETXTBSY: return ERROR_SHARING_VIOLATION;
  case EFBIG: return ERROR_DISK_FULL;
  // WriteFile also passes ENOSPC when write() returns 0 with bytes still left.
  case ENOSPC: return ERROR_DISK_FULL;
  case ESPIPE: return ERROR_SEEK_ON_DEVICE;
  case EROFS: return ERROR_WRITE_PROTECT;
  case EMLINK: return ERROR_TOO_MANY_LINKS;
  case EPIPE: return ERROR_BROKEN_PIPE;
  case ERANGE: return ERROR_INSUFFICIENT_BUFFER;
  case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
  case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
  case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
  case EDQUOT: return ERROR_DISK_FULL;
  default: return ERROR_GEN_FAILURE;
  }
}

// An error of 0 overwrites the previous code with ERROR_SUCCESS rather than keeping it.
void SetLastErrno(int error) {
  SetLastError(CodeOfErrno(error));
}
