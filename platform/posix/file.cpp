// POSIX side: files and the current directory, with Windows semantics for
// dispositions, share modes, the read-only attribute and last-error codes.
#include "platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const DWORD kReadAccess = GENERIC_READ | 0x10000000u /* GENERIC_ALL */ | 0x1u /* FILE_READ_DATA */;
const DWORD kWriteAccess =
    GENERIC_WRITE | 0x10000000u | 0x2u /* FILE_WRITE_DATA */ | 0x4u /* FILE_APPEND_DATA */;

// A lease that another process's open breaks makes the kernel send SIGIO to
// its holder, and SIGIO ends a process by default. The lease here is held for
// two system calls only, yet an open that falls between them must not end the
// program: SIGIO is ignored from the first lease on. Children get it back at
// their start (LeaseBreaksIgnored).
bool gLeaseBreaksIgnored = false;

void IgnoreLeaseBreaks(void) {
  if (__atomic_exchange_n(&gLeaseBreaksIgnored, true, __ATOMIC_ACQ_REL)) return;
  signal(SIGIO, SIG_IGN);
}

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
  strncpy(parent, path, sizeof parent - 1);
  parent[sizeof parent - 1] = 0;
  char* slash = strrchr(parent, '/');
  if (slash == nullptr) return access(".", F_OK) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (slash == parent) return ERROR_FILE_NOT_FOUND;
  *slash = 0;
  struct stat st;
  return stat(parent, &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                       : ERROR_PATH_NOT_FOUND;
}

// Puts the name that the symbolic link at path leads to in place of path:
// its target, read against the link's own directory when it is relative.
// Returns 0, or the errno that stops it.
int FollowLink(char* path) {
  char target[PATH_MAX];
  ssize_t n = readlink(path, target, sizeof target - 1);
  if (n < 0) return errno;
  target[n] = 0;
  char* slash = strrchr(path, '/');
  size_t keep = target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
  if (keep + static_cast<size_t>(n) >= PATH_MAX) return ENAMETOOLONG;
  memcpy(path + keep, target, static_cast<size_t>(n) + 1);
  return 0;
}

bool IsLink(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes a descriptor that counts as no opener of the file: an O_PATH one for
// the same file, in place of fd. Without /proc the descriptor stays as it is.
int AsPathDescriptor(int fd) {
  char proc[32] = "/proc/self/fd/";
  char digits[12];
  size_t n = 0;
  for (unsigned value = static_cast<unsigned>(fd); n == 0 || value != 0; value /= 10)
    digits[n++] = static_cast<char>('0' + value % 10);
  char* p = proc + strlen(proc);
  while (n > 0)
    *p++ = digits[--n];
  *p = 0;
  int path = open(proc, O_PATH | O_CLOEXEC);
  if (path < 0) return fd;
  close(fd);
  return path;
}

// Opens path under the disposition. On success *existed says whether the
// file was there before; on failure the saved errno is returned. A dangling
// symbolic link is followed to the name it leads to, which is then created,
// as Windows creates the target of such a link. path then holds that name.
// With noData the descriptor is an O_PATH one where the file exists (and is
// made into one where this open creates it): such a handle reads and writes
// nothing and must count as no opener of the file.
int OpenByDisposition(char* path, int flags, DWORD disposition, mode_t mode, bool noData,
                      bool* existed, int* error) {
  bool mayCreate =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool mayOpen = disposition != CREATE_NEW;
  int openFlags = noData ? O_PATH | O_CLOEXEC : flags;
  // Opening an existing file and creating a new one race with other processes;
  // a few rounds settle it. Each link followed takes a round of its own, up to
  // the system's own limit of links in one name.
  const int kRaceRounds = 8, kLinkLimit = 40;
  for (int round = 0, links = 0; round < kRaceRounds; round++) {
    if (mayOpen) {
      int fd = open(path, openFlags);
      if (fd >= 0) {
        *existed = true;
        return fd;
      }
      if (errno != ENOENT || !mayCreate) {
        *error = errno;
        return -1;
      }
    }
    int fd = open(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      *existed = false;
      return noData ? AsPathDescriptor(fd) : fd;
    }
    if (errno != EEXIST || !mayOpen) {
      *error = errno;
      return -1;
    }
    // The name exists, yet opening it found nothing: a link to a name that
    // does not exist, or a file removed in between.
    if (IsLink(path)) {
      if (++links > kLinkLimit) {
        *error = ELOOP;
        return -1;
      }
      *error = FollowLink(path);
      if (*error != 0) return -1;
      round--;
    }
  }
  *error = EAGAIN;
  return -1;
}

// Whether another open of the file exists, where Linux can tell: a write lease
// is granted only to the one open of a file. It is given back at once. Where no
// lease can be had for another reason (a file of another owner without the
// capability, a file system without leases), the answer is no, and only the
// flock() rule below holds the file.
bool OpenedElsewhere(int fd) {
  IgnoreLeaseBreaks();
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

// Closes a descriptor that the open gives up on and leaves the code as last
// error; errno from close() must not replace it.
HANDLE FailOpen(int fd, DWORD code) {
  if (fd >= 0) close(fd);
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

HandleEntry* FileOf(HANDLE file) {
  return HandleLookup(file, kHandleFile);
}

DWORD TypeOfMode(mode_t mode) {
  if (S_ISCHR(mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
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
// program that writes only to files never makes that system call.
void IgnoreBrokenPipes(void) {
  static bool ignored = false;
  if (__atomic_exchange_n(&ignored, true, __ATOMIC_ACQ_REL)) return;
  signal(SIGPIPE, SIG_IGN);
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
  int fd = OpenByDisposition(path, flags, disposition, mode, noData, &existed, &error);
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
    struct stat st;
    if (fstat(fd, &st) != 0) return FailOpen(fd, CodeOfErrno(errno));
    // Windows opens no directory as a file, and the read-only attribute refuses
    // write access to everyone. The read-only attribute is a file without any
    // write permission bit; root passes permission checks, so test it here.
    if (S_ISDIR(st.st_mode)) return FailOpen(fd, ERROR_ACCESS_DENIED);
    if (write && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
      return FailOpen(fd, ERROR_ACCESS_DENIED);
    type = TypeOfMode(st.st_mode);
    regular = S_ISREG(st.st_mode);
  }

  // Share mode 0 holds the file alone: it is refused while any other process
  // has the file open, where a lease can tell, and while another open of this
  // layer holds its lock. Any sharing takes a shared lock. Both checks come
  // before any change, so a refused open leaves the file as it was. The locks
  // are advisory: a process outside this layer that opens the file after this
  // open is not kept out.
  if (!noData) {
    if (share == 0 && regular && OpenedElsewhere(fd)) return FailOpen(fd, ERROR_SHARING_VIOLATION);
    if (flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK)
      return FailOpen(fd, ERROR_SHARING_VIOLATION);
  }

  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && regular &&
      ftruncate(fd, 0) != 0)
    return FailOpen(fd, CodeOfErrno(errno));
  // Linux ignores O_NONBLOCK on regular files; only other files get it cleared.
  if (!regular && !noData) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  HANDLE handle = HandleOpen(kHandleFile, fd, 0, type);
  if (handle == INVALID_HANDLE_VALUE) return FailOpen(fd, ERROR_TOO_MANY_OPEN_FILES);
  bool reopened = existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS);
  SetLastError(reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

bool LeaseBreaksIgnored(void) {
  return __atomic_load_n(&gLeaseBreaksIgnored, __ATOMIC_ACQUIRE);
}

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
  off_t base = whence == SEEK_SET ? 0 : lseek(fd, 0, whence);
  if (base < 0 || base + offset < 0) {
    SetLastError(base < 0 ? CodeOfErrno(errno) : ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t position = lseek(fd, base + offset, SEEK_SET);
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
  // A disk file's position is the one kept in the handle; a device is asked,
  // as it always was.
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
