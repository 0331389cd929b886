// SPDX-License-Identifier: Zlib
// POSIX side: CreateFileA and the current directory, with Windows semantics
// for names, dispositions, share modes, the read-only attribute and last-error
// codes.
#include "platform/posix/internal.h"
#include "platform/posix/open.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const DWORD kReadAccess = GENERIC_READ | 0x10000000u /* GENERIC_ALL */ | 0x1u /* FILE_READ_DATA */;
const DWORD kWriteAccess =
    GENERIC_WRITE | 0x10000000u | 0x2u /* FILE_WRITE_DATA */ | 0x4u /* FILE_APPEND_DATA */;

// Copies a Windows file name into a POSIX path: a backslash is a separator on
// Windows and never part of a name. Fails with ERROR_INVALID_NAME for the bytes
// that Windows never allows in a name, and for names too long for the buffer.
bool PosixName(LPCSTR name, char* path, size_t capacity) {
  size_t n = 0;
  for (; name[n] != 0; n++) {
    char c = name[n];
    if (c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"' ||
        (c > 0 && c < 0x20)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    if (n + 1 >= capacity) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    path[n] = c == '\\' ? '/' : c;
  }
  if (n == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  path[n] = 0;
  return true;
}

// Windows tells a missing file (2) from a missing directory on its way (3).
DWORD MissingCode(const char* path) {
  char parent[PATH_MAX];
  if (Join(parent, sizeof parent, {PieceOf(path)}) == nullptr) return ERROR_PATH_NOT_FOUND;
  char* slash = strrchr(parent, '/');
  if (slash == nullptr) return access(".", F_OK) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (slash == parent) return ERROR_FILE_NOT_FOUND;
  *slash = 0;
  struct stat st;
  return stat(parent, &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                       : ERROR_PATH_NOT_FOUND;
}

// Closes a descriptor that the open gives up on and leaves the code as last
// error; errno from close() must not replace it.
HANDLE FailOpen(int fd, DWORD code) {
  if (fd >= 0) close(fd);
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

DWORD TypeOfMode(mode_t mode) {
  if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

} // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD attributes, HANDLE) {
  uint32_t code = 0;
  if (SeamHit(kSeamCreateFileA, &code)) return FailOpen(-1, code);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return FailOpen(-1, ERROR_INVALID_PARAMETER);
  char path[PATH_MAX];
  if (name == nullptr) return FailOpen(-1, ERROR_PATH_NOT_FOUND);
  if (!PosixName(name, path, sizeof path)) return INVALID_HANDLE_VALUE;

  bool read = (access & kReadAccess) != 0;
  bool write = (access & kWriteAccess) != 0;
  int flags = (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // Non-blocking for the open only: a FIFO without a reader must not hang it.
  flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // An open without data access (attributes only) is no user of the file for
  // share modes on Windows: it neither is refused nor refuses anyone. It gets
  // a descriptor that holds no lock and counts as no opener. A disposition
  // that empties the file keeps a descriptor of the usual kind.
  bool noData = !read && !write && (disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS);

  bool existed = false;
  int error = 0;
  struct stat st;
  int fd = OpenByDisposition(path, flags, disposition, mode, noData, &existed, &st, &error);
  if (fd < 0) {
    if (error == ENOENT) return FailOpen(-1, MissingCode(path));
    return FailOpen(-1, error == EEXIST ? ERROR_FILE_EXISTS : CodeOfErrno(error));
  }

  // A file that this open has just made is an empty regular file, and nothing
  // about it needs a look. One that was there may be a directory, a device or
  // a read-only file.
  DWORD type = FILE_TYPE_DISK;
  bool regular = true;
  if (existed) {
    // Windows opens no directory as a file, and the read-only attribute refuses
    // write access to everyone. The read-only attribute is a file without any
    // write permission bit; root passes permission checks, so test it here.
    if (S_ISDIR(st.st_mode)) return FailOpen(fd, ERROR_ACCESS_DENIED);
    if (write && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
      return FailOpen(fd, ERROR_ACCESS_DENIED);
    type = TypeOfMode(st.st_mode);
    regular = S_ISREG(st.st_mode);
  }

  // Share mode 0 holds the file alone: it is refused while another open of
  // this layer holds its lock, and while any other process has the file open,
  // where a lease can tell. Any sharing takes a shared lock. The lock comes
  // first: of two share mode 0 opens at once, the one that loses it gives up,
  // and the other waits out its open (OpenedElsewhere), so one of them always
  // goes on. Both checks come before any change, so a refused open leaves the
  // file as it was. The locks are advisory: a process outside this layer that
  // opens the file after this open is not kept out.
  if (!noData) {
    if (flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK)
      return FailOpen(fd, ERROR_SHARING_VIOLATION);
    if (share == 0 && regular && OpenedElsewhere(fd)) return FailOpen(fd, ERROR_SHARING_VIOLATION);
  }

  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && regular &&
      ftruncate(fd, 0) != 0)
    return FailOpen(fd, CodeOfErrno(errno));
  // Linux ignores O_NONBLOCK on regular files; only other files get it cleared.
  if (!regular && !noData) {
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
      return FailOpen(fd, CodeOfErrno(errno));
  }

  HANDLE handle = HandleOpen(kHandleFile, fd, 0, type);
  if (handle == INVALID_HANDLE_VALUE) return FailOpen(fd, ERROR_TOO_MANY_OPEN_FILES);
  bool reopened = existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS);
  SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

DWORD GetCurrentDirectoryA(DWORD length, LPSTR buffer) {
  if (SeamFails(kSeamGetCurrentDirectoryA)) return 0;
  // The directory goes to a buffer on the stack first, as the caller's may be
  // too small; only a directory longer than PATH_MAX needs the heap.
  char local[PATH_MAX];
  char* cwd = getcwd(local, sizeof local);
  if (cwd == nullptr && errno == ERANGE) cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) {
    // Windows keeps a directory in use from being removed; here it can go, and
    // then the directory counts as not found.
    SetLastErrno(errno);
    return 0;
  }
  DWORD n = static_cast<DWORD>(strlen(cwd));
  // Too small a buffer is left untouched, and the size needed, zero included,
  // is returned; the last-error code stays as it was.
  bool fits = buffer != nullptr && n + 1 <= length;
  if (fits) memcpy(buffer, cwd, n + 1);
  if (cwd != local) free(cwd);
  return fits ? n : n + 1;
}
