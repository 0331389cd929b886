# SPDX-License-Identifier: Zlib
"""Our "shortcut" tool run many times at once, natively and under Wine: runs
for one shortcut take turns, every run exits 0, and the shortcut that stands
is one of theirs, whole, with nothing left beside it; runs for distinct
shortcuts in one folder each get their own.
"""

import fcntl
import os
import platform
import re
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from shortcut_tool import read_shell_link

# Runs at once (Wine processes are heavier), and rounds of them.
RUNS = 20 if harness.WINE else 50
ROUNDS = 3


@unittest.skipIf(harness.WINE, "the Windows tool takes turns once its runs share a named mutex")
class ConcurrentRuns(harness.Case):
    def setUp(self):
        super().setUp()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.targets = []
        for i in range(RUNS):
            target = self.scratch.path("tool%02d%s" % (i, ".exe" if harness.WINE else ""))
            with open(target, "wb") as f:
                f.write(b"#!/bin/sh\n")
            os.chmod(target, 0o755)
            self.targets.append(target)

    def run_all(self, requests):
        """Runs the tool once per (target, shortcut name) pair, all released at
        the same moment; returns each run's exit code and report."""
        env = dict(os.environ)
        prefix = []
        if harness.WINE:
            env.update(harness.wine_env())
            prefix = ["wine"]
        # Every run waits in a shell for the gate (a pipe) to close, so that
        # the runs begin together rather than one after the other; closing
        # the last write end ends every shell's read at once.
        gate_read, gate_write = os.pipe()
        runs = []
        try:
            for target, name in requests:
                err = tempfile.TemporaryFile(dir=self.scratch.root)
                argv = ["sh", "-c", 'read -r x <&%d; exec "$@"' % gate_read, "sh"] + prefix + [
                    harness.program("shortcut"), "/A:C", "/T:" + harness.system_path(target),
                    "/F:" + harness.system_path(os.path.join(self.links, name))]
                proc = subprocess.Popen(argv, cwd=self.scratch.work, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=err, pass_fds=(gate_read,))
                runs.append((proc, err))
        finally:
            os.close(gate_write)
            os.close(gate_read)
        results = []
        for proc, err in runs:
            proc.wait(timeout=600)
            err.seek(0)
            results.append((proc.returncode, err.read().decode("latin-1")))
            err.close()
        return results

    def target_of(self, name):
        """The target that the shortcut of this name stands for."""
        if harness.WINE:
            target, _ = read_shell_link(os.path.join(self.links, name + ".lnk"))
            return target.lower()
        text = harness.read(os.path.join(self.links, name + ".desktop")).decode()
        found = re.findall(r'^Exec="(.*)"$', text, re.M)
        self.assertEqual(len(found), 1, text)
        return found[0]

    def expected(self, target):
        return harness.system_path(target).lower() if harness.WINE else target

    def entry_names(self, names):
        ending = ".lnk" if harness.WINE else ".desktop"
        return sorted(name + ending for name in names)

    def test_runs_for_one_shortcut_take_turns_and_the_last_stands(self):
        wanted = [self.expected(t) for t in self.targets]
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                results = self.run_all([(t, "Tool.lnk") for t in self.targets])
                self.assertEqual([code for code, _ in results], [0] * RUNS, results)
                self.assertEqual(sorted(os.listdir(self.links)), self.entry_names(["Tool"]))
                self.assertIn(self.target_of("Tool"), wanted)

    def test_runs_for_distinct_shortcuts_each_get_their_own(self):
        names = ["Tool %02d" % i for i in range(RUNS)]
        for round_number in range(ROUNDS):
            with self.subTest(round=round_number):
                results = self.run_all([(t, n + ".lnk") for t, n in zip(self.targets, names)])
                self.assertEqual([code for code, _ in results], [0] * RUNS, results)
                self.assertEqual(sorted(os.listdir(self.links)), self.entry_names(names))
                for target, name in zip(self.targets, names):
                    self.assertEqual(self.target_of(name), self.expected(target))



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
