# SPDX-License-Identifier: Zlib
"""The lock that runs of our "shortcut" tool take natively: a file of the
user's own in a folder that only the user may open ($XDG_RUNTIME_DIR, else
/tmp/shortcut-<uid>). A run waits while another run of the user holds it, gives
up at its limit even with SIGALRM blocked, and changes nothing then; nobody
else can stall it, not by locking the desktop folder, nor by making the lock's
folder first. (Runs of the tool at once are in test_shortcut_concurrent.)
"""

import fcntl
import os
import platform
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness

pytestmark = harness.native_only

# The system calls a waiting run is in, as /proc/<pid>/syscall numbers them
# on x86-64: poll and ppoll (a poll of no descriptors is the tool's sleep),
# nanosleep and clock_nanosleep.
SLEEPS = {"7", "271", "35", "230"}
OLD = b"[Desktop Entry]\nType=Link\nName=old\nURL=file:///old\n"
OTHER = 2912  # an ID that no account uses, and none of the other tests


def lock_name(folder):
    about = os.stat(folder)
    return "folder-%x-%x.lock" % (about.st_dev, about.st_ino)


class TheLock(harness.Case):
    def setUp(self):
        super().setUp()
        self.desktop = self.scratch.desktop
        self.entry = os.path.join(self.desktop, "Tool.desktop")
        self.runtime = os.path.join(self.scratch.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)

    def start(self, preexec_fn=None, env=None):
        err = tempfile.TemporaryFile(dir=self.scratch.root)
        self.addCleanup(err.close)
        proc = subprocess.Popen([harness.program("shortcut"), "/A:C", "/T:t",
                                 "/F:" + self.entry], cwd=self.scratch.work, env=env or self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                preexec_fn=preexec_fn)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc, err

    def hold(self):
        """Holds the lock of the desktop folder, as another run would."""
        fd = os.open(os.path.join(self.runtime, lock_name(self.desktop)),
                     os.O_RDWR | os.O_CREAT, 0o600)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd

    def wait_for_sleep(self, proc):
        """Returns once the run sleeps between its tries for the lock."""
        if platform.machine() != "x86_64":
            self.skipTest("reads the system call a process waits in by its x86-64 number")
        deadline = time.monotonic() + 60
        while True:
            with open("/proc/%d/syscall" % proc.pid) as f:
                if f.read().split(" ")[0] in SLEEPS:
                    return
            self.assertIsNone(proc.poll(), "the tool ended without waiting")
            self.assertLess(time.monotonic(), deadline, "the tool never waited for the lock")
            time.sleep(0.01)

    def test_a_run_waits_for_the_lock_and_then_writes(self):
        held = self.hold()
        proc, _ = self.start()
        self.wait_for_sleep(proc)
        self.assertEqual(os.listdir(self.desktop), [])
        fcntl.flock(held, fcntl.LOCK_UN)
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assertEqual(os.listdir(self.desktop), ["Tool.desktop"])
        # The desktop folder holds nothing of the lock's.
        self.assertEqual(os.listdir(self.runtime), [lock_name(self.desktop)])

    def test_with_sigalrm_blocked_a_run_still_gives_up_at_its_limit(self):
        with open(self.entry, "wb") as f:
            f.write(OLD)
        self.hold()
        started = time.monotonic()
        proc, err = self.start(
            preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM}))
        self.wait_for_sleep(proc)
        # A SIGALRM from outside stays blocked and changes nothing either.
        proc.send_signal(signal.SIGALRM)
        self.assertEqual(proc.wait(timeout=120), 2)
        elapsed = time.monotonic() - started
        self.assertGreaterEqual(elapsed, 59)
        self.assertLess(elapsed, 90)
        err.seek(0)
        self.assertIn(b"another run kept it locked for 60 seconds", err.read())
        self.assertEqual(os.listdir(self.desktop), ["Tool.desktop"])
        self.assertEqual(harness.read(self.entry), OLD)

    def test_a_runtime_folder_that_is_not_the_users_own_is_passed_over(self):
        # A folder that others may open, or a link to the user's own: the lock
        # goes to /tmp/shortcut-<uid> instead.
        link = os.path.join(self.scratch.root, "runtime-link")
        os.symlink(self.runtime, link)
        open_to_all = os.path.join(self.scratch.root, "open")
        os.mkdir(open_to_all, 0o755)
        for runtime in (link, open_to_all):
            with self.subTest(runtime=runtime):
                proc, _ = self.start(env=dict(self.env, XDG_RUNTIME_DIR=runtime))
                self.assertEqual(proc.wait(timeout=60), 0)
                self.assertEqual(os.listdir(self.runtime), [])
                self.assertEqual(os.listdir(open_to_all), [])
                fallback = "/tmp/shortcut-%d" % os.geteuid()
                about = os.lstat(fallback)
                self.assertEqual((about.st_uid, about.st_mode & 0o7777), (os.geteuid(), 0o700))
                self.assertIn(lock_name(self.desktop), os.listdir(fallback))
                os.remove(self.entry)


@harness.two_users
class NobodyElseStallsARun(harness.Case):
    CALLER = 2911  # IDs that no account uses, and none of the other tests

    def setUp(self):
        super().setUp()
        os.chmod(self.scratch.root, 0o755)
        self.tool = harness.copy_for_others(self.scratch, "shortcut")
        self.shared = os.path.join(self.scratch.root, "shared")
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)
        self.fallback = "/tmp/shortcut-%d" % self.CALLER
        shutil.rmtree(self.fallback, ignore_errors=True)
        self.addCleanup(shutil.rmtree, self.fallback, True)

    def run_tool(self):
        started = time.monotonic()
        done = subprocess.run(harness.as_user(self.CALLER, [
            self.tool, "/A:C", "/T:/usr/bin/true", "/F:" + self.shared + "/Tool.lnk"]),
            env={"PATH": "/usr/bin:/bin"}, capture_output=True, timeout=120)
        return done.returncode, done.stderr, time.monotonic() - started

    def test_a_folder_locked_by_another_user_does_not_stall_the_tool(self):
        holder = subprocess.Popen(harness.as_user(OTHER, [
            "/usr/bin/python3", "-c", "import fcntl, os, sys, time; fd = os.open(sys.argv[1], os.O_RDONLY);"
            " fcntl.flock(fd, fcntl.LOCK_EX); print('held', flush=True); time.sleep(120)",
            self.shared]), stdout=subprocess.PIPE)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline(), b"held\n")
        code, err, elapsed = self.run_tool()
        self.assertEqual((code, err), (0, b""))
        self.assertLess(elapsed, 10)
        self.assertTrue(os.path.exists(os.path.join(self.shared, "Tool.desktop")))

    def test_a_lock_folder_that_another_user_made_first_is_refused(self):
        for mode in (0o700, 0o777):
            with self.subTest(mode=oct(mode)):
                os.mkdir(self.fallback)
                os.chmod(self.fallback, mode)
                os.chown(self.fallback, OTHER, OTHER)
                code, err, _ = self.run_tool()
                self.assertEqual(code, 2)
                self.assertIn(b"no folder of this user's own for the lock: " +
                              self.fallback.encode(), err)
                self.assertEqual(os.listdir(self.shared), [])
                self.assertEqual(os.listdir(self.fallback), [])
                os.rmdir(self.fallback)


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
