// SPDX-License-Identifier: Zlib
// POSIX side: child processes started with Windows semantics: one command
// line, split by the Windows rules, the program found as CreateProcessA finds
// it, a start-up record, and the wait for the child's end.
#include "platform/posix/process.h"
#include "platform/api.h"
#include "platform/posix/cmdline.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The child's environment and its start-up record, in one block: the
// parent's entries without any record of its own, the child's record, a null,
// and the record's text behind them. The record names this process, the
// child's parent, as the one it comes from:
// "<variable>=<parent's ID>,<flags>,<show>,<error mode>,<command line>"; the
// caller has measured the command line already.
const size_t kRecordHead = sizeof kStartupVariable + 4 * 11 + 1;

char** ChildEnvironment(const char* line, size_t length, DWORD flags, WORD show) {
  size_t count = 0;
  while (environ[count] != nullptr)
    count++;
  const size_t slots = (count + 2) * sizeof(char*);
  char** env = static_cast<char**>(LayerAlloc(slots + kRecordHead + length + 1, false));
  if (env == nullptr) return nullptr;
  size_t n = 0;
  size_t prefix = strlen(kStartupVariable);
  for (size_t i = 0; i < count; i++) {
    // The first byte settles almost every entry without a call.
    char* entry = environ[i];
    if (entry[0] == kStartupVariable[0] && strncmp(entry, kStartupVariable, prefix) == 0 &&
        entry[prefix] == '=')
      continue;
    env[n++] = entry;
  }
  char* record = reinterpret_cast<char*>(env) + slots;
  char* p = CopyBytes(record, kStartupVariable, prefix);
  *p++ = '=';
  p = PutDecimal(p, static_cast<unsigned long>(getpid()));
  const unsigned long fields[3] = {flags, show, GetErrorMode()};
  for (unsigned long field : fields) {
    *p++ = ',';
    p = PutDecimal(p, field);
  }
  *p++ = ',';
  *CopyBytes(p, line, length) = 0;
  env[n] = record;
  env[n + 1] = nullptr;
  return env;
}

// How the child's exec error comes back. vfork() lends the child this
// process's memory until its exec, so the child writes the error here; the
// parent runs on only once the child has done its exec or its exit, and needs
// no pipe. ThreadSanitizer turns vfork() into fork(), so its builds keep the
// child's memory apart and send the error through a close-on-exec pipe.
#if defined(__SANITIZE_THREAD__)
#define PLATFORM_CHILD_BY_FORK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLATFORM_CHILD_BY_FORK 1
#endif
#endif

struct ChildStart {
  const char* path;
  char** argv;
  char** env;
  const char* directory;
  volatile int error; // the errno of the child's failed step, 0 while none failed
  int pipe[2];        // PLATFORM_CHILD_BY_FORK only
};

// Runs in the child, which a vfork() child only may: system calls on the
// child's own state and nothing else (no C library call that keeps state; in
// the parent's memory only errno, which the parent does not read afterwards,
// and the one error word), then execve or _exit. A Windows child starts with no signal blocked and
// no disposition of its parent; the mask and the three that the layer or its caller may have
// changed are set here, in the child, so that a signal the parent blocks
// while it is pending is never delivered to the parent. The standard streams
// become /dev/null: a child of a windowless Windows program gets none, and
// the closest a POSIX process comes is streams that read nothing and swallow
// what is written. Descriptor 0 is closed first so that the open lands on it.
[[noreturn]] void ExecChild(ChildStart* start) {
  sigset_t none;
  sigemptyset(&none);
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  int error = 0;
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || sigaction(SIGPIPE, &defaults, nullptr) ||
      sigaction(SIGIO, &defaults, nullptr) || sigaction(SIGXFSZ, &defaults, nullptr))
    error = errno;
  if (error == 0 && start->directory != nullptr && chdir(start->directory) != 0) error = errno;
  close(0);
  if (error == 0 && (open("/dev/null", O_RDWR) != 0 || dup2(0, 1) != 1 || dup2(0, 2) != 2))
    error = errno;
  if (error == 0) {
    execve(start->path, start->argv, start->env);
    error = errno;
  }
  start->error = error;
#ifdef PLATFORM_CHILD_BY_FORK
  ssize_t ignored = write(start->pipe[1], &error, sizeof error);
  (void)ignored;
#endif
  _exit(127);
}

// Starts the child and returns its process ID, or -1; *error is the errno of
// a start that failed, in this process or in the child before its exec.
pid_t StartChild(const char* path, char** argv, char** env, const char* directory, int* error) {
  ChildStart start = {path, argv, env, directory, 0, {-1, -1}};
#ifdef PLATFORM_CHILD_BY_FORK
  if (pipe2(start.pipe, O_CLOEXEC) != 0) {
    *error = errno;
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) ExecChild(&start);
  *error = pid < 0 ? errno : 0;
  close(start.pipe[1]);
  // The child's exec either succeeds and closes the pipe, or reports its errno.
  if (pid > 0) {
    ssize_t got;
    do {
      got = read(start.pipe[0], error, sizeof *error);
    } while (got < 0 && errno == EINTR);
    if (got != sizeof *error) *error = 0;
  }
  close(start.pipe[0]);
#else
  pid_t pid = vfork();
  if (pid == 0) ExecChild(&start);
  *error = pid < 0 ? errno : start.error;
#endif
  if (pid > 0 && *error != 0) waitpid(pid, nullptr, 0);
  return *error != 0 ? -1 : pid;
}

DWORD ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  // A crash ends a Windows process with its exception code; an access
  // violation is the common one, other signals get a code of the same family.
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGSEGV ? 0xC0000005u : 0xC0000000u + WTERMSIG(status);
  return 0;
}

// Reaps the child if it has ended; with block set, waits for that.
bool Reap(HandleEntry* entry, bool block) {
  if (entry->exited) return true;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(entry->pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  entry->exited = true;
  entry->exitCode = got < 0 ? 0 : ExitCodeOf(status);
  return true;
}

} // namespace

// Every handle of the layer is opened close-on-exec, so the child inherits none
// of them, as with handle inheritance off; its standard streams are /dev/null.
// Where this layer knowingly differs from Windows (the start-up record in the
// child's environment, the parameters not looked at, the search) is listed in
// docs/native-layer.md.
BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                    LPPROCESS_INFORMATION process) {
  SeamRecordStart(SeamStart{application, commandLine, processAttributes, threadAttributes,
                            inheritHandles, flags, environment, directory, startup, process});
  if (SeamFails(kSeamCreateProcessA)) return FALSE;
  const char* line = commandLine != nullptr ? commandLine : application;
  if (line == nullptr || process == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Windows takes a command line of at most 32,767 characters, the terminating
  // zero included, and refuses a longer one with ERROR_FILENAME_EXCED_RANGE
  // (206) before anything is started. The layer counts bytes, where Windows
  // counts the UTF-16 units the ANSI text becomes; for ASCII they agree.
  const size_t length = strnlen(line, kCommandLineLimit);
  if (length >= kCommandLineLimit) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  ArgumentList args = {nullptr, 0};
  if (!SplitCommandLine(line, length, &args)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  char path[PATH_MAX];
  DWORD resolved = ResolveProgram(application, args.argv[0], path, sizeof path);
  struct stat st;
  if (resolved == ERROR_SUCCESS && directory != nullptr &&
      (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)))
    resolved = ERROR_DIRECTORY;
  DWORD startFlags = startup != nullptr ? startup->dwFlags : 0;
  WORD show = startup != nullptr ? startup->wShowWindow : 0;
  char** env =
      resolved == ERROR_SUCCESS ? ChildEnvironment(line, length, startFlags, show) : nullptr;
  if (resolved == ERROR_SUCCESS && env == nullptr) resolved = ERROR_NOT_ENOUGH_MEMORY;
  if (resolved != ERROR_SUCCESS) {
    LayerFree(env);
    FreeArguments(&args);
    SetLastError(resolved);
    return FALSE;
  }

  // The handles are taken before the child exists: a child that no handle
  // stands for could never be waited for.
  HANDLE child = HandleOpen(kHandleProcess, -1, 0);
  HANDLE thread =
      child != INVALID_HANDLE_VALUE ? HandleOpen(kHandleThread, -1, 0) : INVALID_HANDLE_VALUE;
  int error = thread == INVALID_HANDLE_VALUE ? EMFILE : 0;
  pid_t pid = error == 0 ? StartChild(path, args.argv, env, directory, &error) : -1;
  // Given back newest first, so that the layer's arena takes all of it back.
  LayerFree(env);
  FreeArguments(&args);
  if (error != 0) {
    if (thread != INVALID_HANDLE_VALUE) HandleRelease(thread);
    if (child != INVALID_HANDLE_VALUE) HandleRelease(child);
    SetLastError(error == ENOEXEC ? ERROR_BAD_EXE_FORMAT : CodeOfErrno(error));
    return FALSE;
  }
  HandleAny(child)->pid = pid;
  HandleAny(thread)->pid = pid;
  process->hProcess = child;
  process->hThread = thread;
  process->dwProcessId = static_cast<DWORD>(pid);
  process->dwThreadId = static_cast<DWORD>(pid);
  SeamRecordStarted(process->hProcess);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  SeamRecordWait(handle, milliseconds);
  if (SeamFails(kSeamWaitForSingleObject)) return WAIT_FAILED;
  HandleEntry* entry = HandleLookup(handle, kHandleProcess);
  if (entry == nullptr) return WAIT_FAILED;
  if (milliseconds == INFINITE) {
    Reap(entry, true);
    return WAIT_OBJECT_0;
  }
  for (DWORD waited = 0;; waited++) {
    if (Reap(entry, false)) return WAIT_OBJECT_0;
    if (waited >= milliseconds) return WAIT_TIMEOUT;
    Sleep(1);
  }
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD code) {
  HandleEntry* entry = HandleLookup(process, kHandleProcess);
  if (entry == nullptr) return FALSE;
  *code = Reap(entry, false) ? entry->exitCode : STILL_ACTIVE;
  return TRUE;
}
