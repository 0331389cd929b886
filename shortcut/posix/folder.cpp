// SPDX-License-Identifier: Zlib
// Linux side of the tool: the walk to the desktop folder, the temporary
// names, and the judgement of what stands at a name.
#include "shortcut/posix/folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/shared.h"
#include "shortcut/posix/entry.h"

namespace shortcut {

char head[kHeadSize];

namespace {

const char kTemporaryStart[] = ".shortcut-";
const char kTemporaryEnd[] = ".tmp";
const size_t kDigits = 16;
static_assert(sizeof kTemporaryStart - 1 + kDigits + sizeof kTemporaryEnd == kTemporarySize,
              "the temporary name's size");

// The kernel's own limit of links in one path.
const int kLinkLimit = 40;

// What is left of the path to walk, and the next text of it after a link.
char rest[PATH_MAX];
char next[PATH_MAX];

// Follows the link `step` in the open folder `*at`, which the caller has found
// private: what remains to walk becomes the link's text and then `after`; an
// absolute text starts again at the root. False with errno.
bool Follow(int* at, const char* step, const char* after) {
  const ssize_t n = readlinkat(*at, step, next, sizeof next);
  if (n < 0) return false;
  if (static_cast<size_t>(n) + 1 + strlen(after) >= sizeof next) return errno = ENAMETOOLONG, false;
  next[n] = '/';
  strcpy(next + n + 1, after);
  if (next[0] == '/') {
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return false;
    close(*at);
    *at = root;
  }
  strcpy(rest, next);
  return true;
}

} // namespace

int OpenFolder(const char* path, bool* missing, Message* error) {
  *missing = false;
  if (path[0] != '/' || strlen(path) >= sizeof rest)
    return Fail(error, "cannot open ", path, ": ",
                strerror(path[0] != '/' ? EINVAL : ENAMETOOLONG)),
           -1;
  strcpy(rest, path);
  int at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int links = 0;
  const char* p = rest;
  char step[NAME_MAX + 1];
  while (at >= 0) {
    while (*p == '/')
      ++p;
    if (*p == 0) break;
    const char* end = strchrnul(p, '/');
    const size_t n = static_cast<size_t>(end - p);
    if (n > NAME_MAX)
      return close(at), Fail(error, "cannot open ", path, ": ", strerror(ENAMETOOLONG)), -1;
    memcpy(step, p, n);
    step[n] = 0;
    const int fd = openat(at, step, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      close(at);
      at = fd;
      p = end;
      continue;
    }
    const int code = errno;
    struct stat about;
    const bool link = (code == ENOTDIR || code == ELOOP) &&
                      fstatat(at, step, &about, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(about.st_mode);
    if (!link) {
      close(at);
      *missing = code == ENOENT || code == ENOTDIR;
      return Fail(error, "cannot open ", path, ": ", strerror(code)), -1;
    }
    // A link in a folder that others may write may be theirs, and lead
    // anywhere: to the user's autostart folder, for one.
    if (IsShared(at)) {
      close(at);
      return Fail(error, "will not open ", path, ": the step ", step,
                  " is a symbolic link in a folder that others may write"),
             -1;
    }
    if (++links > kLinkLimit || !Follow(&at, step, end)) {
      const int failed = links > kLinkLimit ? ELOOP : errno;
      close(at);
      return Fail(error, "cannot open ", path, ": ", strerror(failed)), -1;
    }
    p = rest;
  }
  if (at < 0) return Fail(error, "cannot open ", path, ": ", strerror(errno)), -1;
  const int dir = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int code = errno;
  close(at);
  if (dir < 0) return Fail(error, "cannot open ", path, ": ", strerror(code)), -1;
  return dir;
}

bool IsShared(int dir) {
  struct stat about;
  return fstat(dir, &about) != 0 || FolderIsShared(about);
}

bool TemporaryName(char* name) {
  unsigned char bytes[kDigits / 2];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  char* out = stpcpy(name, kTemporaryStart);
  for (size_t i = 0; i < sizeof bytes; ++i)
    out += snprintf(out, 3, "%02x", bytes[i]);
  strcpy(out, kTemporaryEnd);
  return true;
}

bool FailAt(Message* error, const char* what, const char* folder, const char* name, const char* why,
            const char* more) {
  Fail(error, what, folder, strcmp(folder, "/") == 0 ? "" : "/", name, ": ");
  Append(error, why);
  Append(error, more);
  return false;
}

ssize_t ReadHead(int fd) {
  size_t done = 0;
  while (done < sizeof head) {
    const ssize_t n = read(fd, head + done, sizeof head - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool Holds(int dir, const char* name, const Judged& judged) {
  struct stat now;
  return fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == judged.device &&
         now.st_ino == judged.inode;
}

Standing JudgeAt(int dir, const char* folder, const char* name, bool follow, const char* refusal,
                 const char* link, Judged* judged, Message* error) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dir, name, flags | O_NOFOLLOW);
  struct stat* about = &judged->about;
  judged->length = 0;
  if (fd < 0 && errno == ENOENT) return kFree;
  if (fd < 0 && errno == ELOOP) {
    // A link, followed where this user alone may have put it: the link itself
    // is what the name holds, and what is replaced.
    if (!follow || fstatat(dir, name, about, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(about->st_mode))
      return FailAt(error, refusal, folder, name, link, kLeft), kRefused;
    judged->device = about->st_dev;
    judged->inode = about->st_ino;
    fd = openat(dir, name, flags);
    // A link to nothing is replaced as a link.
    if (fd < 0 && errno == ENOENT) return kEntry;
  } else if (fd >= 0 && fstat(fd, about) == 0) {
    judged->device = about->st_dev;
    judged->inode = about->st_ino;
  }
  if (fd < 0) return FailAt(error, "cannot read ", folder, name, strerror(errno)), kRefused;
  const bool file = fstat(fd, about) == 0 && S_ISREG(about->st_mode);
  const ssize_t read = file ? ReadHead(fd) : 0;
  const int code = errno;
  close(fd);
  if (read < 0) return FailAt(error, "cannot read ", folder, name, strerror(code)), kRefused;
  judged->length = static_cast<size_t>(read);
  if (!file || !IsDesktopEntry(head, judged->length))
    return FailAt(error, refusal, folder, name, "it is not a desktop entry", kLeft), kRefused;
  return kEntry;
}

} // namespace shortcut
