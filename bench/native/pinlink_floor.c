// SPDX-License-Identifier: Zlib
// The floor of pinlink: the least a program can do to start the shortcut tool
// for a request target;name, made with the operating system's own calls (this
// file calls POSIX directly, as a floor must). Take the request as the text of
// the arguments joined by blanks, as pinlink's command tail is; find the desktop (the
// XDG_DESKTOP_DIR of user-dirs.dirs when that file names one, else
// $HOME/Desktop), read the current directory, start the tool with the four
// arguments it gets from pinlink, wait for it, and end with _exit, as pinlink
// ends. Each piece of the request is read as pinlink reads it (backslashes
// before a quotation mark halved, the marks dropped) and joined with "/"
// unless it is whole; a desktop that is no UTF-8 starts nothing. The tool is
// looked for beside this program first, then along PATH.
// No command-line text is composed and split again, no handle table, no heap:
// the arguments are built on the stack in the sizes the request needs.
//
// The start is vfork and execv or execvp: the fewest system calls of the ways
// to start a program (posix_spawn resets every signal in the child, two calls
// for each). The tool gets /dev/null as its three standard streams, as pinlink
// gives it, no signal blocked, and SIGPIPE, SIGIO and SIGXFSZ at their
// defaults; the floor itself ignores SIGXFSZ, as a file-size limit must fail
// a write rather than end the process.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Copies the bytes from begin to end behind out; returns the position behind them.
static char* Put(char* out, const char* begin, size_t length) {
  memcpy(out, begin, length);
  return out + length;
}

// The desktop that user-dirs.dirs names, "$HOME/..." or absolute, in out; false
// when the file is missing or names none. The floor reads the file's first 8
// KiB, which holds every line a desktop writes there.
static int UserDirsDesktop(const char* home, char* out, size_t capacity) {
  const char* config = getenv("XDG_CONFIG_HOME");
  char name[PATH_MAX];
  char* p = config != NULL && config[0] == '/' ? Put(name, config, strlen(config))
                                               : Put(Put(name, home, strlen(home)), "/.config", 8);
  memcpy(p, "/user-dirs.dirs", 16);
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[8193];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  text[got > 0 ? got : 0] = 0;
  const char* found = NULL;
  for (const char* line = strstr(text, "XDG_DESKTOP_DIR=\""); line != NULL;
       line = strstr(line + 1, "XDG_DESKTOP_DIR=\""))
    found = line + 17;
  if (found == NULL) return 0;
  const char* end = strchr(found, '"');
  if (end == NULL) return 0;
  size_t length = (size_t)(end - found);
  const char* prefix = "";
  if (strncmp(found, "$HOME", 5) == 0 && (found[5] == '/' || found[5] == '"')) {
    prefix = home;
    found += 5;
    length -= 5;
  } else if (found[0] != '/') {
    return 0;
  }
  if (strlen(prefix) + length >= capacity) return 0;
  *Put(Put(out, prefix, strlen(prefix)), found, length) = 0;
  return 1;
}

// Whether the text is strict UTF-8: no overlong form, surrogate or value past
// U+10FFFF.
static int IsUtf8(const unsigned char* p) {
  while (*p != 0) {
    if (*p < 0x80) {
      p++;
      continue;
    }
    int more = *p >= 0xC2 && *p < 0xE0   ? 1
               : *p >= 0xE0 && *p < 0xF0 ? 2
               : *p >= 0xF0 && *p < 0xF5 ? 3
                                         : 0;
    if (more == 0) return 0;
    unsigned value = *p++ & (0x3F >> more);
    for (int i = 0; i < more; i++, p++) {
      if ((*p & 0xC0) != 0x80) return 0;
      value = value << 6 | (*p & 0x3F);
    }
    static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
    if (value < least[more] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0;
  }
  return 1;
}

// A piece of the request as the Windows argument rules read it: a run of 2n
// or 2n+1 backslashes before a quotation mark becomes n, and the marks go.
static char* PutPiece(char* out, const char* p, const char* end) {
  while (p < end) {
    if (*p != '\\') {
      if (*p != '"') *out++ = *p;
      p++;
      continue;
    }
    const char* run = p;
    while (p < end && *p == '\\')
      p++;
    size_t backslashes = (size_t)(p - run);
    if (p < end && *p == '"') {
      backslashes /= 2;
      p++;
    }
    memset(out, '\\', backslashes);
    out += backslashes;
  }
  return out;
}

// The switch, then the piece behind the folder and a "/", or alone when it is
// a whole path.
static void PutPath(char* out, const char* prefix, const char* folder, size_t folderLength,
                    const char* piece, const char* end) {
  out = Put(out, prefix, 3);
  if (piece == end || *piece != '/') {
    out = Put(out, folder, folderLength);
    *out++ = '/';
  }
  *PutPiece(out, piece, end) = 0;
}

// The arguments from the first on, joined by single blanks, in out.
static void JoinArguments(int argc, char** argv, char* out) {
  for (int i = 1; i < argc; i++) {
    if (i > 1) *out++ = ' ';
    out = Put(out, argv[i], strlen(argv[i]));
  }
  *out = 0;
}

int main(int argc, char** argv) {
  signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) _exit(0);
  size_t requestLength = 0;
  for (int i = 1; i < argc; i++)
    requestLength += strlen(argv[i]) + 1;
  char tail[requestLength];
  JoinArguments(argc, argv, tail);
  const char* separator = strchr(tail, ';');
  if (separator == NULL) _exit(0);
  const char* home = getenv("HOME");
  if (home == NULL) _exit(0);
  char desktop[PATH_MAX];
  if (!UserDirsDesktop(home, desktop, sizeof desktop))
    *Put(Put(desktop, home, strlen(home)), "/Desktop", 8) = 0;
  if (!IsUtf8((const unsigned char*)desktop)) _exit(0);

  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == NULL) _exit(0);
  size_t directoryLength = strlen(directory);
  size_t targetLength = (size_t)(separator - tail);
  size_t desktopLength = strlen(desktop);
  size_t nameLength = strlen(separator + 1);
  char target[3 + directoryLength + 1 + targetLength + 1];
  char name[3 + desktopLength + 1 + nameLength + 1];
  PutPath(target, "/T:", directory, directoryLength, tail, separator);
  PutPath(name, "/F:", desktop, desktopLength, separator + 1, separator + 1 + nameLength);

  // The tool beside this program, when there is one.
  char beside[PATH_MAX];
  ssize_t self = readlink("/proc/self/exe", beside, sizeof beside - sizeof "/shortcut");
  struct stat st;
  int found = 0;
  if (self > 0) {
    beside[self] = 0;
    char* slash = strrchr(beside, '/');
    if (slash != NULL) {
      memcpy(slash, "/shortcut", sizeof "/shortcut");
      found = stat(beside, &st) == 0 && S_ISREG(st.st_mode);
    }
  }

  char* args[] = {"shortcut", "/A:C", target, name, NULL};
  pid_t pid = vfork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGIO, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    close(0);
    if (open("/dev/null", O_RDWR) != 0 || dup2(0, 1) != 1 || dup2(0, 2) != 2) _exit(127);
    if (found)
      execv(beside, args);
    else
      execvp("shortcut", args);
    _exit(127);
  }
  if (pid > 0) waitpid(pid, NULL, 0);
  _exit(0);
}
