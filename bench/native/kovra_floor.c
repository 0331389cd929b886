// SPDX-License-Identifier: Zlib
// The floor of kovra: the least a program can do to leave the marker file, made
// with the operating system's own calls (this file calls POSIX directly, as a
// floor must). Ignore SIGIO, which a broken lease would otherwise deliver as a
// fatal signal; open or create the file (not blocking, so that a FIFO of that
// name cannot hang the open), refuse it unless it is a regular file that its
// mode lets be written (an open for writing succeeds for root whatever the
// mode), make sure no other process has it open (a write lease, given back at
// once) and hold it alone, empty it, write
// the word and the line end, cut it behind them, close it, and end with
// _exit, as kovra ends. Ignore SIGXFSZ too, so that a file-size limit fails
// the write rather than ending the process. In a folder that others than the
// caller may write (a group or other write bit, or another owner than the
// caller and root, by stat of the current directory), follow no link and
// refuse a file with a second name. Nothing else: no type query, no
// positioning, no handle table, no failure record.
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  signal(SIGIO, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct stat folder;
  if (stat(".", &folder) != 0) _exit(0);
  int shared = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
               (folder.st_uid != 0 && folder.st_uid != geteuid());
  int fd = open("kovra.flg",
                O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (shared ? O_NOFOLLOW : 0), 0666);
  if (fd < 0) _exit(0);
  struct stat st;
  int writable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
                 (!shared || st.st_nlink == 1);
  int alone =
      writable && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 && fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
  if (alone && flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0) {
    ssize_t a = write(fd, "kovra", 5);
    ssize_t b = write(fd, "\r\n", 2);
    // Its outcome changes nothing: the file is closed either way.
    if (a == 5 && b == 2 && ftruncate(fd, 7) != 0) a = 0;
  }
  close(fd);
  _exit(0);
}
