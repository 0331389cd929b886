# SPDX-License-Identifier: Zlib
"""How our "shortcut" tool natively puts its entry in place and takes it away
when something else happens at the name meanwhile: a run held by strace at
the naming or the swap (`delay_enter`) while the user moves a file of their
own to the name leaves that file in place, and says why it stopped; where the
file system refuses the swap's flag the plain rename does the work; and a
file-size limit fails the write. (Runs at once are in
test_shortcut_concurrent, kills in test_shortcut_kills.)
"""

import os
import platform
import subprocess
import tempfile
import time
import unittest

import harness
from shortcut_tool import run_tool

OLD = b"[Desktop Entry]\nType=Link\nName=old\nURL=file:///old\n"
USERS = b"the user's own file, saved at that name\n"
# The system calls the run is held at, as /proc/<pid>/syscall numbers them on
# x86-64.
NUMBERS = {"linkat": 265, "renameat2": 316}
HOLD = 3000000  # microseconds

pytestmark = harness.native_only


class AFileMovedToTheNameMeanwhile(harness.Case):
    def setUp(self):
        super().setUp()
        harness.require_tracing()
        if platform.machine() != "x86_64":
            self.skipTest("reads the system call a process waits in by its x86-64 number")
        self.entry = os.path.join(self.scratch.desktop, "Tool.desktop")
        self.users = os.path.join(self.scratch.root, "saved")

    def held(self, syscall, action, when=1):
        """Starts a run held at its `when`-th call of `syscall`; returns once
        the run waits there."""
        err = tempfile.TemporaryFile(dir=self.scratch.root)
        self.addCleanup(err.close)
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        proc = subprocess.Popen([
            "strace", "-o", "/dev/null", "-e", "trace=" + syscall,
            "-e", "inject=%s:delay_enter=%d:when=%d" % (syscall, HOLD, when),
            harness.program("shortcut"), "/A:" + action, "/T:/usr/bin/true", "/F:" + self.entry],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        deadline = time.monotonic() + 60
        while True:
            self.assertIsNone(proc.poll(), "the run ended before it was held")
            self.assertLess(time.monotonic(), deadline, "the run was never held")
            try:
                with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
                    children = f.read().split()
                with open("/proc/%s/syscall" % children[0]) as f:
                    if f.read().split(" ")[0] == str(NUMBERS[syscall]):
                        return proc, err
            except (OSError, IndexError):
                pass
            time.sleep(0.005)

    def save_users_file(self):
        """The user's program saves its file at the name: written beside it,
        renamed over it."""
        with open(self.users, "wb") as f:
            f.write(USERS)
        inode = os.stat(self.users).st_ino
        os.rename(self.users, self.entry)
        return inode

    def finish(self, proc, err):
        code = proc.wait(timeout=120)
        err.seek(0)
        lines = err.read().decode("latin-1").splitlines()
        return code, [line for line in lines if line.startswith("shortcut:")]

    def test_the_users_file_survives_and_the_run_says_why(self):
        cases = [
            # The name was free: the file comes before the naming.
            ("C", None, "linkat", "it is not a desktop entry"),
            # An old entry: the file comes before the swap, which puts it back.
            ("C", OLD, "renameat2", "a file that is no desktop entry was put there while this "
                                    "run wrote"),
            # The removal of an entry of ours: the file comes before the entry
            # is moved aside, and is moved back.
            ("D", "ours", "renameat2", "it was replaced while it was read"),
        ]
        for action, old, syscall, why in cases:
            with self.subTest(action=action, old=old, held_at=syscall):
                for name in os.listdir(self.scratch.desktop):
                    os.remove(os.path.join(self.scratch.desktop, name))
                if old == "ours":
                    self.assertEqual(run_tool(["/A:C", "/T:/usr/bin/true", "/F:" + self.entry],
                                              self.scratch.work)[0], 0)
                elif old is not None:
                    with open(self.entry, "wb") as f:
                        f.write(old)
                proc, err = self.held(syscall, action)
                inode = self.save_users_file()
                code, lines = self.finish(proc, err)
                self.assertEqual(code, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(why, lines[0])
                self.assertIn("it is left as it is", lines[0])
                self.assertEqual(os.listdir(self.scratch.desktop), ["Tool.desktop"])
                self.assertEqual(harness.read(self.entry), USERS)
                self.assertEqual(os.stat(self.entry).st_ino, inode)


class AFileSystemWithoutTheSwap(harness.Case):
    """NFS, CIFS and some FUSE file systems refuse renameat2's flags, made here
    by failing every renameat2 with their codes: the plain rename replaces the
    entry, and the removal removes the name while it holds the judged file."""

    def test_the_plain_rename_does_the_work(self):
        harness.require_tracing()
        entry = os.path.join(self.scratch.desktop, "Tool.desktop")
        args = ["/T:/usr/bin/true", "/F:" + entry]
        for code in ("EINVAL", "ENOSYS", "EOPNOTSUPP"):
            with self.subTest(code=code):
                with open(entry, "wb") as f:
                    f.write(OLD)
                # In a sanitizer build: LeakSanitizer refuses to run under a tracer.
                asan = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
                strace = ["env", "ASAN_OPTIONS=" + asan, "strace", "-o", "/dev/null",
                          "-e", "trace=renameat2", "-e", "inject=renameat2:error=" + code]
                self.assertEqual(run_tool(["/A:C"] + args, self.scratch.work, prefix=strace),
                                 (0, [], b""))
                self.assertEqual(os.listdir(self.scratch.desktop), ["Tool.desktop"])
                self.assertIn(b"Exec=\"/usr/bin/true\"", harness.read(entry))
                self.assertEqual(run_tool(["/A:D"] + args, self.scratch.work, prefix=strace),
                                 (0, [], b""))
                self.assertEqual(os.listdir(self.scratch.desktop), [])


def thread_sanitized():
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as f:
        return "\nSANITIZE:STRING=thread\n" in f.read()


class AFileSizeLimit(harness.Case):
    def test_a_write_past_the_limit_is_reported_and_the_old_entry_stays(self):
        import resource
        if thread_sanitized():
            self.skipTest("ThreadSanitizer's runtime ends a process on SIGXFSZ even when the "
                          "process ignores it")
        entry = os.path.join(self.scratch.desktop, "Tool.desktop")
        with open(entry, "wb") as f:
            f.write(OLD)
        done = subprocess.run(
            [harness.program("shortcut"), "/A:C", "/T:/usr/bin/true", "/F:" + entry],
            capture_output=True, timeout=60,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0)))
        self.assertEqual(done.returncode, 2)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("File too large", lines[0])
        self.assertEqual(os.listdir(self.scratch.desktop), ["Tool.desktop"])
        self.assertEqual(harness.read(entry), OLD)


if __name__ == "__main__":
    unittest.main()
