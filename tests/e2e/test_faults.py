# SPDX-License-Identifier: Zlib
"""Both programs under hostile conditions; kovra's cases here, pinlink's in
test_faults_pinlink, which uses the helpers below. kovra: odd current
directories, a command tail of any bytes, a full file system, and a marker
name that leads to something other than a plain file.

In every case each run ends with exit code 0 and in bounded time, no file
changes that should not, and kovra's marker is absent, unchanged or exactly
the 7 bytes "kovra" CR LF. The cases that the pinlink and kovra suites already
run (a text file as the tool, a tool that crashes or never ends, /dev/full as
the marker, a removed directory for kovra) are not repeated here.
"""

import contextlib
import os
import stat
import subprocess
import unittest

import harness

NAME = "kovra.flg"
MARKER = b"kovra\r\n"
# The most a Windows command line holds: 32,767 characters with its zero.
LONGEST_LINE = 32766
BOUND = 60


def tree(root):
    """What a run could change below root, links not followed: each entry's
    inode, mode, size, modification time and content (a link's target). A
    folder counts by its entries, not its own time, and the launch fixture's
    request and result files are left out."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            if name.startswith("launch-"):
                continue
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            body, mtime = None, st.st_mtime_ns
            if stat.S_ISDIR(st.st_mode):
                mtime = None
            elif stat.S_ISLNK(st.st_mode):
                body = os.readlink(path)
            elif stat.S_ISREG(st.st_mode):
                body = harness.read(path)
            size = None if stat.S_ISDIR(st.st_mode) else st.st_size
            entries[os.path.relpath(path, root)] = (st.st_ino, st.st_mode, size, mtime, body)
    return entries


def changed(before, after):
    """The entries that appeared, went or changed between two trees."""
    return sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))


def run(testcase, name, tail=b"", **kw):
    """Runs a program to its end within the bound and returns its exit code;
    a run that does not end is killed and fails the test."""
    proc, result = harness.start(name, tail, scratch=testcase.scratch, **kw)
    try:
        proc.wait(timeout=BOUND)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        testcase.fail("%s did not end within %d s" % (name, BOUND))
    return harness.exit_code(result)


def deep_directory(base):
    """A directory whose path is longer than the 260-byte buffer of
    GetCurrentDirectoryA."""
    path = base
    while len(harness.system_path(path)) <= 300:
        path = os.path.join(path, "d" * 40)
    os.makedirs(path)
    return path


@contextlib.contextmanager
def inside_removed_directory(scratch):
    """The test process's current directory, removed: a program started
    without a directory of its own inherits it."""
    gone = os.path.join(scratch.root, "gone")
    os.makedirs(gone)
    previous = os.getcwd()
    os.chdir(gone)
    try:
        os.rmdir(gone)
        yield
    finally:
        os.chdir(previous)


@contextlib.contextmanager
def fifo_reader(path):
    """A reader at the other end of a FIFO, collecting what arrives."""
    os.mkfifo(path)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    received = []
    try:
        yield received
    finally:
        while True:
            try:
                chunk = os.read(fd, 65536)
            except BlockingIOError:
                break
            if not chunk:
                break
            received.append(chunk)
        os.close(fd)


def fill(path):
    """Writes to the file until its file system is full."""
    with open(path, "wb", buffering=0) as f:
        with contextlib.suppress(OSError):
            while True:
                f.write(b"x" * 512)


@contextlib.contextmanager
def full_file_system(path):
    """A tmpfs of one page at path, filled up; the test is skipped where
    nothing can be mounted."""
    os.makedirs(path)
    try:
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k,mode=0777", "tmpfs", path],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    except OSError:
        mounted = -1
    if mounted != 0:
        raise unittest.SkipTest("a tmpfs cannot be mounted here (needs root in a namespace "
                                "that allows mounts)")
    try:
        fill(os.path.join(path, "filler"))
        yield
    finally:
        subprocess.run(["umount", path], check=True)


class Kovra(harness.Case):
    def case_dir(self, label):
        path = self.scratch.path(label)
        os.makedirs(path)
        return path

    def kovra(self, cwd=None, tail=b""):
        self.assertEqual(run(self, "kovra", tail, cwd=cwd), 0)

    def test_a_marker_name_that_leads_elsewhere(self):
        # The cases where another program holds the file, or /dev/full stands
        # behind the name, run in the kovra suite.
        outside = os.path.join(self.scratch.root, "outside")
        os.makedirs(outside)

        def link_to_file(p):
            target = os.path.join(outside, "target.flg")
            with open(target, "wb") as f:
                f.write(b"the file behind the link\n")
            os.symlink(target, p)

        def device_node(p):
            try:
                os.mknod(p, stat.S_IFCHR | 0o666, os.makedev(1, 3))
            except PermissionError:
                self.skipTest("no device node can be made here (needs root)")

        # (label, how the name is prepared, the files that change, and then
        # only into the marker)
        cases = [
            # The system follows the link: the file behind it becomes the marker.
            ("link to a file", link_to_file, {"outside/target.flg"}),
            # A link to nothing: the file behind it is made, holding the marker
            # (the kovra suite has the table of such links).
            ("dangling link", lambda p: os.symlink(os.path.join(outside, "made.flg"), p),
             {"outside/made.flg"}),
            ("link loop", lambda p: os.symlink(NAME, p), set()),
            ("link to a directory", lambda p: os.symlink(outside, p), set()),
            ("link to /dev/null", lambda p: os.symlink("/dev/null", p), set()),
            ("device node (null)", device_node, set()),
            ("FIFO without a reader", os.mkfifo, set()),
        ]
        for label, prepare, changes in cases:
            with self.subTest(label):
                cwd = self.case_dir("".join(c if c.isalnum() else "-" for c in label))
                prepare(os.path.join(cwd, NAME))
                before = tree(self.scratch.root)
                self.kovra(cwd)
                after = tree(self.scratch.root)
                # Exactly the file behind the name changes, and only to the marker.
                self.assertEqual(set(changed(before, after)), changes)
                for entry in changes:
                    self.assertEqual(after[entry][4], MARKER, entry)

    def test_a_fifo_with_a_reader_gets_nothing(self):
        # A pipe has no file pointer to set: the open's positioning fails and
        # the open is undone before anything is written.
        marker = self.scratch.path(NAME)
        with fifo_reader(marker) as received:
            self.kovra(self.scratch.work)
        self.assertEqual(b"".join(received), b"")
        self.assertTrue(stat.S_ISFIFO(os.lstat(marker).st_mode))

    # Wine does not start in a directory of 259 bytes or more (it starts in C:\windows instead).
    @harness.native_only
    def test_a_current_directory_longer_than_MAX_PATH(self):
        cwd = deep_directory(self.scratch.work)
        self.kovra(cwd)
        self.assertEqual(harness.read(os.path.join(cwd, NAME)), MARKER)

    def test_the_command_tail_is_ignored_whatever_it_holds(self):
        tails = [b"x" * (LONGEST_LINE - len(b"kovra ")), bytes(range(1, 256))]
        for tail in tails:
            with self.subTest(length=len(tail)):
                cwd = self.case_dir("tail%d" % len(tail))
                self.kovra(cwd, tail)
                self.assertEqual(os.listdir(cwd), [NAME])
                self.assertEqual(harness.read(os.path.join(cwd, NAME)), MARKER)

    def test_a_full_file_system(self):
        # The open empties the file before anything is written, as it must,
        # and the write then fails: a marker that was not there stays behind
        # empty, which the failure handling accepts. An existing marker gives
        # its blocks back when it is emptied, so the marker fits again.
        for label, start in [("no marker", None), ("old marker", b"o" * 100)]:
            with self.subTest(label):
                cwd = self.scratch.path(label.replace(" ", "-"))
                with full_file_system(cwd):
                    marker = os.path.join(cwd, NAME)
                    if start is not None:
                        os.remove(os.path.join(cwd, "filler"))
                        with open(marker, "wb") as f:
                            f.write(start)
                        fill(os.path.join(cwd, "filler"))
                    filler = harness.read(os.path.join(cwd, "filler"))
                    self.kovra(cwd)
                    self.assertEqual(harness.read(os.path.join(cwd, "filler")), filler)
                    self.assertEqual(sorted(os.listdir(cwd)), sorted(["filler", NAME]))
                    expected = [b"", MARKER] if start is None else [MARKER]
                    self.assertIn(harness.read(marker), expected)


if __name__ == "__main__":
    unittest.main()
