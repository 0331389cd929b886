# SPDX-License-Identifier: Zlib
"""pinlink natively with a user-dirs.dirs that is no plain file, or a huge one:
every run ends, and the shortcut goes to the desktop that the readable part of
the file names, else to the default one. Each run has a timeout of a few
seconds that only guards against a hang; no speed is asked of it."""

import os
import signal
import subprocess
import unittest

import commandline
import harness
import test_pinlink

pytestmark = harness.native_only

# Seconds a run may take before it counts as hung.
HANG_GUARD = 10


def kill_leftovers(root):
    """Ends the processes that run in the scratch tree (a hung pinlink and its
    tool), by their IDs."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
        except OSError:
            continue
        if cwd == root or cwd.startswith(root + os.sep):
            try:
                os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass


class UserDirs(harness.Case):
    def dirs_file(self):
        config = os.path.join(self.scratch.home, ".config")
        os.makedirs(config, exist_ok=True)
        return os.path.join(config, "user-dirs.dirs")

    def desktop_of_run(self):
        """Runs pinlink once and returns the desktop in the tool's command line."""
        proc, result = harness.start("pinlink", b"app;Tool.lnk", cwd=self.scratch.work,
                                     scratch=self.scratch,
                                     path_dirs=[test_pinlink.stand_in_dir()])
        try:
            proc.wait(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            kill_leftovers(self.scratch.root)
            self.fail("pinlink did not end within %d s" % HANG_GUARD)
        self.assertEqual(harness.exit_code(result), 0)
        calls = test_pinlink.parse_calls(harness.read(self.scratch.path("shortcut.calls")))
        os.remove(self.scratch.path("shortcut.calls"))
        self.assertEqual(len(calls), 1)
        work = self.scratch.work.encode()
        for desktop in [self.scratch.desktop, os.path.join(self.scratch.home, "Big")]:
            if calls[0][2] == commandline.tool_line(work, b"app", desktop.encode(), b"Tool.lnk"):
                return desktop
        return calls[0][2]

    def test_a_file_that_is_no_plain_file_counts_as_none(self):
        def fifo(path):
            os.mkfifo(path)

        def link_to_zero(path):
            os.symlink("/dev/zero", path)

        def directory(path):
            os.makedirs(path)

        for label, make in [("a FIFO", fifo), ("a link to /dev/zero", link_to_zero),
                            ("a directory", directory)]:
            with self.subTest(label):
                path = self.dirs_file()
                make(path)
                try:
                    self.assertEqual(self.desktop_of_run(), self.scratch.desktop)
                finally:
                    if os.path.isdir(path) and not os.path.islink(path):
                        os.rmdir(path)
                    else:
                        os.remove(path)

    def test_a_huge_file_is_read_only_at_its_beginning(self):
        filler = (b"# " + b"x" * 1021 + b"\n") * (10 * 1024)
        first = b'XDG_DESKTOP_DIR="$HOME/Big"\n'
        for label, content in [
            # 10 MiB whose first line names the desktop.
            ("first line", first + filler),
            # Only the first 64 KiB are read: an assignment behind them is not.
            ("a later line past 64 KiB", first + filler + b'XDG_DESKTOP_DIR="$HOME/Late"\n'),
        ]:
            with self.subTest(label):
                with open(self.dirs_file(), "wb") as f:
                    f.write(content)
                self.assertGreaterEqual(os.path.getsize(self.dirs_file()), 10 * 1024 * 1024)
                self.assertEqual(self.desktop_of_run(), os.path.join(self.scratch.home, "Big"))


if __name__ == "__main__":
    unittest.main()
