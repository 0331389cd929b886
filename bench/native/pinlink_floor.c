// SPDX-License-Identifier: Zlib
// The floor of pinlink: the least a program can do to start the shortcut tool
// for a request target;name, made with the operating system's own calls (this
// file calls POSIX directly, as a floor must). Read the current directory, take
// the desktop as $HOME/Desktop, start the tool found along PATH with the four
// arguments it gets from pinlink, and wait for it. No command-line text is
// composed and split again, no program search of its own, no handle table.
//
// The start is vfork and execvp: the fewest system calls of the ways to start a
// program (posix_spawn resets every signal in the child, two calls for each).
// The tool gets /dev/null as its three standard streams, as pinlink gives it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

// Copies the bytes from begin to end behind out; returns the position behind them.
static char* Put(char* out, const char* begin, const char* end) {
  while (begin != end)
    *out++ = *begin++;
  return out;
}

static const char* End(const char* s) {
  while (*s != 0)
    s++;
  return s;
}

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  const char* tail = argv[1];
  const char* separator = tail;
  while (*separator != 0 && *separator != ';')
    separator++;
  if (*separator == 0) return 0;
  const char* home = getenv("HOME");
  if (home == NULL) return 0;

  char directory[260];
  if (getcwd(directory, sizeof directory) == NULL) directory[0] = 0;
  static const char kDesktop[] = "/Desktop";
  char target[600];
  char name[4200];
  char* p = Put(target, "/T:", "/T:" + 3);
  p = Put(p, directory, End(directory));
  *p++ = '\\';
  p = Put(p, tail, separator);
  *p = 0;
  p = Put(name, "/F:", "/F:" + 3);
  p = Put(p, home, End(home));
  p = Put(p, kDesktop, kDesktop + sizeof kDesktop - 1);
  *p++ = '\\';
  p = Put(p, separator + 1, End(separator + 1));
  *p = 0;

  char* args[] = {"shortcut", "/A:C", target, name, NULL};
  pid_t pid = vfork();
  if (pid == 0) {
    close(0);
    if (open("/dev/null", O_RDWR) != 0 || dup2(0, 1) != 1 || dup2(0, 2) != 2) _exit(127);
    execvp("shortcut", args);
    _exit(127);
  }
  if (pid > 0) waitpid(pid, NULL, 0);
  return 0;
}
