# SPDX-License-Identifier: Zlib
"""The folder's lock that runs of our "shortcut" tool take natively: a run
waits while someone else holds it, and a run whose wait is cut short changes
nothing. (Runs of the tool at once are in test_shortcut_concurrent.)
"""

import fcntl
import os
import platform
import signal
import subprocess
import tempfile
import time
import unittest

import harness


# The number of flock on x86-64, as /proc/<pid>/syscall gives it.
FLOCK = "73"


@unittest.skipIf(harness.WINE, "the folder's lock is the Linux side")
class TheFolderLock(harness.Case):
    """A run waits while someone else holds the folder's lock; a run whose
    wait is cut short changes nothing."""

    def setUp(self):
        super().setUp()
        if platform.machine() != "x86_64":
            self.skipTest("reads the system call a process waits in by its x86-64 number")
        self.desktop = self.scratch.desktop
        self.folder = os.open(self.desktop, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, self.folder)
        fcntl.flock(self.folder, fcntl.LOCK_EX)

    def start_waiting(self):
        """Starts the tool and returns it once it waits for the lock."""
        err = tempfile.TemporaryFile(dir=self.scratch.root)
        self.addCleanup(err.close)
        proc = subprocess.Popen([harness.program("shortcut"), "/A:C", "/T:t",
                                 "/F:" + self.desktop + "/Tool.lnk"], cwd=self.scratch.work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        deadline = time.monotonic() + 60
        while True:
            try:
                with open("/proc/%d/syscall" % proc.pid) as f:
                    if f.read().split(" ")[0] == FLOCK:
                        return proc, err
            except PermissionError:
                self.skipTest("cannot read what another process waits in")
            self.assertIsNone(proc.poll(), "the tool ended without waiting")
            self.assertLess(time.monotonic(), deadline, "the tool never waited for the lock")
            time.sleep(0.01)

    def test_a_run_waits_for_the_lock_and_then_writes(self):
        proc, _ = self.start_waiting()
        self.assertEqual(os.listdir(self.desktop), [])
        fcntl.flock(self.folder, fcntl.LOCK_UN)
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assertEqual(os.listdir(self.desktop), ["Tool.desktop"])

    def test_a_wait_cut_short_changes_nothing(self):
        # The tool's own alarm ends its wait after a minute; the same signal
        # from outside ends it now.
        with open(os.path.join(self.desktop, "Tool.desktop"), "wb") as f:
            f.write(b"[Desktop Entry]\nType=Link\nName=old\nURL=file:///old\n")
        before = harness.read(os.path.join(self.desktop, "Tool.desktop"))
        proc, err = self.start_waiting()
        proc.send_signal(signal.SIGALRM)
        self.assertEqual(proc.wait(timeout=60), 2)
        err.seek(0)
        self.assertIn(b"another run kept it locked for 60 seconds", err.read())
        self.assertEqual(os.listdir(self.desktop), ["Tool.desktop"])
        self.assertEqual(harness.read(os.path.join(self.desktop, "Tool.desktop")), before)



if __name__ == "__main__":
    unittest.main()
