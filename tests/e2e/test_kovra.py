# SPDX-License-Identifier: Zlib
"""kovra end to end: the marker file it leaves in its current directory, and
the files it must leave exactly as they were when the marker cannot be written.
Every run ends with exit code 0, whatever happened."""

import contextlib
import fcntl
import os
import stat
import subprocess
import unittest

import harness

NAME = "kovra.flg"
MARKER = b"kovra\r\n"


def snapshot(path):
    """What a run could change about a path, links not followed: the inode, the
    mode, the size, the modification time and the content (a link's target, a
    directory's entries with their own snapshots)."""
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        body = os.readlink(path)
    elif stat.S_ISDIR(st.st_mode):
        body = {entry: snapshot(os.path.join(path, entry)) for entry in sorted(os.listdir(path))}
    else:
        body = harness.read(path)
    return (st.st_ino, st.st_mode, st.st_size, st.st_mtime_ns, body)


def make_file(path, content=b"old content\n", mode=None):
    with open(path, "wb") as f:
        f.write(content)
    if mode is not None:
        os.chmod(path, mode)


@contextlib.contextmanager
def held_by_flock(path, operation):
    """A process outside our layer holds the file with a Linux lock."""
    make_file(path)
    with open(path, "rb") as f:
        fcntl.flock(f, operation)
        yield


@contextlib.contextmanager
def held_by_program(scratch, path, share):
    """Another program of the system holds the file open with that share mode."""
    make_file(path)
    holder = harness.Holder(scratch, path, share)
    try:
        yield
    finally:
        holder.release()


@contextlib.contextmanager
def held_by_open(path, mode):
    """A process outside our layer has the file open, without any lock."""
    make_file(path)
    with open(path, mode):
        yield


@contextlib.contextmanager
def nothing_held(_path):
    yield


def as_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


class Kovra(harness.Case):
    def case_dir(self, label):
        path = self.scratch.path(label)
        os.makedirs(path)
        return path

    def kovra(self, cwd):
        self.assertEqual(harness.run("kovra", cwd=cwd, scratch=self.scratch), 0)

    def test_the_marker_holds_the_seven_bytes_whatever_stood_there(self):
        starts = [None, b"", b"abc", MARKER, b"x" * 100000, bytes(range(256))]
        for i, start in enumerate(starts):
            with self.subTest(start=None if start is None else start[:8], length=len(start or b"")):
                cwd = self.case_dir("start%d" % i)
                marker = os.path.join(cwd, NAME)
                if start is not None:
                    make_file(marker, start)
                    inode = os.stat(marker).st_ino
                self.kovra(cwd)
                self.assertEqual(harness.read(marker), MARKER)
                self.assertEqual(os.listdir(cwd), [NAME])
                if start is not None:
                    self.assertEqual(os.stat(marker).st_ino, inode, "emptied, not made anew")

    def test_two_runs_in_a_row_leave_the_same_file(self):
        cwd = self.scratch.work
        marker = os.path.join(cwd, NAME)
        self.kovra(cwd)
        first = os.stat(marker).st_ino
        self.kovra(cwd)
        self.assertEqual(harness.read(marker), MARKER)
        self.assertEqual(os.stat(marker).st_ino, first)

    def test_a_marker_that_cannot_be_written_is_left_as_it_was(self):
        scratch = self.scratch
        # (label, how the name is prepared, what holds it during the run)
        cases = [
            ("directory", lambda p: (os.mkdir(p), make_file(os.path.join(p, "inside"))), None),
            ("full device", lambda p: os.symlink("/dev/full", p), None),
            ("held alone", None, lambda p: held_by_program(scratch, p, 0)),
            ("held shared", None, lambda p: held_by_program(scratch, p, 3)),
        ]
        # Wine lets root write a read-only file, as Windows would not.
        if not (harness.WINE and as_root()):
            cases.append(("read-only", lambda p: make_file(p, mode=0o444), None))
        # Wine (8.0, measured) sees neither Linux locks nor plain Linux opens.
        # Natively a lock stands for an outside process, whatever it shares,
        # and so does a plain open where a lease can tell (see below).
        if not harness.WINE:
            cases.append(("flock exclusive", None, lambda p: held_by_flock(p, fcntl.LOCK_EX)))
            cases.append(("flock shared", None, lambda p: held_by_flock(p, fcntl.LOCK_SH)))
            cases.append(("open for reading", None, lambda p: held_by_open(p, "rb")))
            cases.append(("open for writing", None, lambda p: held_by_open(p, "r+b")))
        for label, prepare, hold in cases:
            with self.subTest(label):
                cwd = self.case_dir(label.replace(" ", "-"))
                marker = os.path.join(cwd, NAME)
                if prepare:
                    prepare(marker)
                with (hold or nothing_held)(marker):
                    before = snapshot(cwd)
                    self.kovra(cwd)
                    self.assertEqual(snapshot(cwd), before)

    # Wine does not see plain Linux opens.
    @harness.native_only
    def test_a_file_open_elsewhere_is_rewritten_once_it_is_closed(self):
        # A plain open by a process outside the system, no lock: while it is
        # open the marker is left alone, once it is closed it is rewritten.
        for mode in ["rb", "r+b", "ab"]:
            with self.subTest(mode=mode):
                cwd = self.case_dir("open-" + mode.replace("+", "plus"))
                marker = os.path.join(cwd, NAME)
                make_file(marker)
                with open(marker, mode):
                    before = snapshot(cwd)
                    self.kovra(cwd)
                    self.assertEqual(snapshot(cwd), before)
                self.kovra(cwd)
                self.assertEqual(harness.read(marker), MARKER)

    # The lease and the lock are the native layer's.
    @harness.native_only
    @unittest.skipUnless(as_root(), "needs root to run kovra as another user")
    def test_without_a_lease_only_the_lock_holds_the_file(self):
        # A file of another owner: kovra, run as nobody without CAP_LEASE,
        # cannot take the lease and falls back to the lock alone. A plain open
        # elsewhere then does not stop it (the advisory case in the README);
        # a lock does.
        nobody = 65534
        kovra = harness.copy_for_others(self.scratch, "kovra")
        for label, hold, stays in [("plain open", lambda p: held_by_open(p, "rb"), False),
                                   ("flock", lambda p: held_by_flock(p, fcntl.LOCK_SH), True)]:
            with self.subTest(label):
                cwd = self.case_dir(label.replace(" ", "-"))
                os.chmod(cwd, 0o777)
                marker = os.path.join(cwd, NAME)
                with hold(marker):
                    os.chmod(marker, 0o666)
                    before = snapshot(cwd)
                    done = subprocess.run([kovra], cwd=cwd, user=nobody,
                                          timeout=60)
                    self.assertEqual(done.returncode, 0)
                    if stays:
                        self.assertEqual(snapshot(cwd), before)
                    else:
                        self.assertEqual(harness.read(marker), MARKER)

    def test_a_holder_without_data_access_does_not_stop_the_marker(self):
        # An open for the attributes only takes part in no share check.
        marker = self.scratch.path(NAME)
        make_file(marker)
        # A program of the system that holds the file open without data
        # access (access 0), with share mode 0.
        holder = harness.Holder(self.scratch, marker, 0, access=0)
        try:
            self.kovra(self.scratch.work)
            self.assertEqual(harness.read(marker), MARKER)
        finally:
            holder.release()

    def test_a_dangling_link_gets_the_marker_in_the_file_it_leads_to(self):
        # (label, the links to make: name -> target, the file that must hold the
        # marker afterwards, or None when nothing may be made). Targets are
        # relative to the case directory unless they start with "/".
        cases = [
            ("relative target", {NAME: "made.flg"}, "made.flg"),
            ("target in a subdirectory", {NAME: "sub/made.flg"}, "sub/made.flg"),
            ("absolute target", {NAME: "/made.flg"}, "made.flg"),
            ("a chain of links", {NAME: "hop", "hop": "sub/made.flg"}, "sub/made.flg"),
            ("target in a missing directory", {NAME: "missing/made.flg"}, None),
            ("link to itself", {NAME: NAME}, None),
        ]
        for label, links, made in cases:
            with self.subTest(label):
                cwd = self.case_dir(label.replace(" ", "-"))
                os.makedirs(os.path.join(cwd, "sub"))
                for name, target in links.items():
                    os.symlink(cwd + target if target.startswith("/") else target,
                               os.path.join(cwd, name))
                before = snapshot(cwd)
                self.kovra(cwd)
                after = snapshot(cwd)
                if made is None:
                    self.assertEqual(after, before)
                    continue
                self.assertEqual(harness.read(os.path.join(cwd, made)), MARKER)
                self.assertTrue(os.path.islink(os.path.join(cwd, NAME)))
                # A second run finds the file and rewrites it in place.
                inode = os.stat(os.path.join(cwd, made)).st_ino
                self.kovra(cwd)
                self.assertEqual(os.stat(os.path.join(cwd, made)).st_ino, inode)
                self.assertEqual(harness.read(os.path.join(cwd, made)), MARKER)

    # Wine starts in its Windows directory when the current one is gone.
    @harness.native_only
    def test_a_removed_current_directory_makes_no_file_anywhere(self):
        gone = self.case_dir("gone")
        # The program inherits this process's current directory, which is
        # removed before the program starts.
        previous = os.getcwd()
        os.chdir(gone)
        try:
            os.rmdir(gone)
            before = snapshot(self.scratch.work)
            code = harness.run("kovra", cwd=None, scratch=self.scratch)
        finally:
            os.chdir(previous)
        self.assertEqual(code, 0)
        self.assertEqual(snapshot(self.scratch.work), before)
        self.assertFalse(os.path.exists(os.path.join(self.scratch.root, NAME)))
        self.assertFalse(os.path.exists(os.path.join(previous, NAME)))

    def test_a_marker_in_another_directory_is_not_touched(self):
        cwd = self.scratch.work
        others = [os.path.join(cwd, "sub", NAME), os.path.join(self.scratch.home, NAME)]
        os.makedirs(os.path.dirname(others[0]))
        for other in others:
            make_file(other, b"another marker")
        before = [snapshot(other) for other in others]
        self.kovra(cwd)
        self.assertEqual(harness.read(os.path.join(cwd, NAME)), MARKER)
        self.assertEqual([snapshot(other) for other in others], before)


if __name__ == "__main__":
    unittest.main()
