// SPDX-License-Identifier: Zlib
// POSIX side: reading, writing, moving and cutting an open file, with the
// last-error codes Windows gives, pipes and devices included.
#include "platform/posix/internal.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

HandleEntry* FileOf(HANDLE file) {
  return HandleLookup(file, kHandleFile);
}

// A pipe has no file pointer and no end to move: Windows refuses both with
// ERROR_INVALID_FUNCTION (measured under Wine on a FIFO), a code that counts
// as a failure, where lseek()'s ESPIPE would map to one that does not.
bool RefusedOnPipe(const HandleEntry* entry) {
  if (entry->fileType != FILE_TYPE_PIPE) return false;
  SetLastError(ERROR_INVALID_FUNCTION);
  return true;
}

// Windows has no signal for a write to a pipe without a reader: the write just
// fails. SIGPIPE is ignored from the first write to a pipe on, so that a
// program that writes only to files never makes that system call. Children
// get the default back at their start (CreateProcessA).
bool gBrokenPipesIgnored = false;

void IgnoreBrokenPipes(void) {
  if (__atomic_exchange_n(&gBrokenPipesIgnored, true, __ATOMIC_ACQ_REL)) return;
  signal(SIGPIPE, SIG_IGN);
}

} // namespace

DWORD GetFileType(HANDLE file) {
  if (SeamFails(kSeamGetFileType)) return FILE_TYPE_UNKNOWN;
  // The type was taken when the file was opened; an open file never changes it.
  HandleEntry* entry = FileOf(file);
  return entry == nullptr ? FILE_TYPE_UNKNOWN : entry->fileType;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  if (SeamFails(kSeamSetFilePointer)) return INVALID_SET_FILE_POINTER;
  HandleEntry* entry = FileOf(file);
  if (entry == nullptr || RefusedOnPipe(entry)) return INVALID_SET_FILE_POINTER;
  int fd = entry->fd;
  int whence = method == FILE_BEGIN     ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t offset = distanceHigh != nullptr
                       ? static_cast<int64_t>((static_cast<uint64_t>(*distanceHigh) << 32) |
                                              static_cast<uint32_t>(distance))
                       : static_cast<int64_t>(distance);
  // A disk file's descriptor stands where its handle says (only this layer's
  // calls move it), so its current position needs no call, and a move to where
  // it already stands, as to 0 on a handle just opened, needs none either.
  const bool disk = entry->fileType == FILE_TYPE_DISK;
  off_t base = whence == SEEK_SET           ? 0
               : whence == SEEK_CUR && disk ? entry->position
                                            : lseek(fd, 0, whence);
  if (base < 0 || base + offset < 0) {
    SetLastError(base < 0 ? CodeOfErrno(errno) : ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t position =
      disk && base + offset == entry->position ? base + offset : lseek(fd, base + offset, SEEK_SET);
  if (position < 0) {
    SetLastErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  entry->position = position;
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
  return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE file) {
  if (SeamFails(kSeamSetEndOfFile)) return FALSE;
  HandleEntry* entry = FileOf(file);
  if (entry == nullptr || RefusedOnPipe(entry)) return FALSE;
  int fd = entry->fd;
  // A disk file's position is the one kept in the handle; a device is asked
  // where it stands.
  off_t position = entry->fileType == FILE_TYPE_DISK ? entry->position : lseek(fd, 0, SEEK_CUR);
  if (position >= 0 && ftruncate(fd, position) == 0) return TRUE;
  int error = errno;
  struct stat st;
  // ftruncate() says EINVAL both for a handle without write access and for a
  // device; Windows tells them apart as an invalid parameter and an invalid
  // handle.
  if (error == EINVAL || error == EBADF) {
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      SetLastError(ERROR_INVALID_HANDLE);
    } else {
      SetLastError(ERROR_INVALID_PARAMETER);
    }
    return FALSE;
  }
  SetLastErrno(error);
  return FALSE;
}

BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED) {
  if (written != nullptr) *written = 0;
  if (SeamFails(kSeamWriteFile)) return FALSE;
  HandleEntry* entry = FileOf(file);
  if (entry == nullptr) return FALSE;
  int fd = entry->fd;
  if (entry->fileType == FILE_TYPE_PIPE) IgnoreBrokenPipes();
  const char* p = static_cast<const char*>(bytes);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      entry->position += done;
      if (written != nullptr) *written = done;
      SetLastErrno(error);
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  entry->position += done;
  if (written != nullptr) *written = done;
  return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID bytes, DWORD count, LPDWORD read, LPOVERLAPPED) {
  if (read != nullptr) *read = 0;
  if (SeamFails(kSeamReadFile)) return FALSE;
  HandleEntry* entry = FileOf(file);
  if (entry == nullptr) return FALSE;
  ssize_t n;
  do {
    n = ::read(entry->fd, bytes, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastErrno(errno);
    return FALSE;
  }
  entry->position += n;
  if (read != nullptr) *read = static_cast<DWORD>(n);
  return TRUE;
}
