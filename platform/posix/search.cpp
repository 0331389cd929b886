// SPDX-License-Identifier: Zlib
// POSIX side: how a program to start is found, as CreateProcessA finds it, with
// the differences that keep a planted program from being started.
#include "platform/posix/internal.h"
#include "platform/posix/process.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Finds the program for a bare name in the running program's own directory.
bool SearchBesideSelf(const char* name, char* path, size_t capacity) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = 0;
  char* slash = strrchr(self, '/');
  return slash != nullptr &&
         Join(path, capacity, {{self, static_cast<size_t>(slash - self) + 1}, PieceOf(name)}) &&
         IsRegularFile(path);
}

// Finds a bare name along PATH: the first absolute entry that holds a
// regular file of the name. A file that is there but will not run ends the
// search at its exec, as on Windows; a directory of the name, like a missing
// file, does not.
bool SearchAlongPath(const char* name, char* path, size_t capacity) {
  const char* list = FindVariable("PATH");
  while (list != nullptr && *list != 0) {
    const char* end = strchr(list, ':');
    size_t length = end == nullptr ? strlen(list) : static_cast<size_t>(end - list);
    if (length > 0 && list[0] == '/' &&
        Join(path, capacity, {{list, length}, {"/", 1}, PieceOf(name)}) && IsRegularFile(path))
      return true;
    list = end == nullptr ? nullptr : end + 1;
  }
  return false;
}

void BackslashesToSlashes(char* path) {
  for (; *path != 0; path++)
    if (*path == '\\') *path = '/';
}

} // namespace

// A bare name is looked for in the running program's own directory, then
// along PATH. Windows would look in the current directory too; this layer
// never does, so that a file planted there cannot be started. For the same
// reason an entry of PATH that is not absolute (".", "./", "bin", or an empty
// one) is passed over: it would name a directory relative to wherever the
// caller happens to run. The search runs in the caller, before the child
// exists, so that the child has only its exec to make.
DWORD ResolveProgram(LPCSTR application, const char* token, char* path, size_t capacity) {
  const char* name = application != nullptr ? application : token;
  if (strlen(name) + 1 > capacity) return ERROR_FILENAME_EXCED_RANGE;
  if (name[0] == 0) return ERROR_FILE_NOT_FOUND;
  bool hasDirectory = application != nullptr || strpbrk(name, "/\\") != nullptr;
  if (hasDirectory) {
    Join(path, capacity, {PieceOf(name)});
    BackslashesToSlashes(path);
    return IsRegularFile(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  if (SearchBesideSelf(name, path, capacity) || SearchAlongPath(name, path, capacity))
    return ERROR_SUCCESS;
  return ERROR_FILE_NOT_FOUND;
}
