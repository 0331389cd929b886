# SPDX-License-Identifier: Zlib
"""kovra natively between two unprivileged users: the victim (uid 2001) runs
it in a folder where the attacker (uid 2002) planted something at kovra.flg.

In a folder that others may write (sticky 1777 like /tmp, plain 0777, and
group-shared 2770 with both users in its group) no link the attacker planted
is written through and no hard link to the victim's file is written into:
the victim's files stay byte for byte and in place, and nothing is made where
a dangling link leads. That holds with the kernel's fs.protected_symlinks and
fs.protected_hardlinks at 0 and at 1 (the layer decides itself), and against
an attacker who swaps a file and a link at the name while the victim runs.
In the victim's own folder the victim's links are followed.

Needs root (setpriv with numeric IDs, no accounts needed). The sysctls are set
only where /proc/sys can be written, and put back afterwards; elsewhere the
cases run once with the settings as they are."""

import contextlib
import os
import subprocess
import sys
import unittest

import harness

pytestmark = harness.native_only

VICTIM = 2001
ATTACKER = 2002
GROUP = 2100  # the group of the group-shared folder; both users are in it
NAME = "kovra.flg"
MARKER = b"kovra\r\n"
SECRET = b"the victim's own file\n"
SYSCTLS = ("fs.protected_symlinks", "fs.protected_hardlinks")
# Runs of kovra while the attacker swaps a file and a link at its name.
SWAP_RUNS = 1000


def as_user(uid, argv):
    return harness.as_user(uid, argv, GROUP)


def sysctl_path(name):
    return "/proc/sys/" + name.replace(".", "/")


def sysctls_writable():
    return all(os.access(sysctl_path(name), os.W_OK) for name in SYSCTLS)


@contextlib.contextmanager
def sysctls(value):
    """Both sysctls at value for the block, put back afterwards; with value
    None, nothing is changed."""
    if value is None:
        yield
        return
    saved = {}
    try:
        for name in SYSCTLS:
            with open(sysctl_path(name)) as f:
                saved[name] = f.read().strip()
            with open(sysctl_path(name), "w") as f:
                f.write(str(value))
        yield
    finally:
        for name, old in saved.items():
            with open(sysctl_path(name), "w") as f:
                f.write(old)


def snapshot(path):
    st = os.lstat(path)
    return (st.st_ino, st.st_mode, st.st_uid, st.st_nlink, harness.read(path))


@harness.two_users
class OtherUsers(harness.Case):
    def setUp(self):
        super().setUp()
        os.chmod(self.scratch.root, 0o755)
        self.kovra = harness.copy_for_others(self.scratch, "kovra")
        # The victim's private folder, with the file the attacker is after.
        self.private = os.path.join(self.scratch.root, "victim")
        os.makedirs(self.private)
        os.chown(self.private, VICTIM, VICTIM)
        os.chmod(self.private, 0o755)
        self.count = 0

    def secret(self):
        """A fresh file of the victim's in the private folder."""
        self.count += 1
        path = os.path.join(self.private, "secret-%d" % self.count)
        with open(path, "wb") as f:
            f.write(SECRET)
        os.chown(path, VICTIM, VICTIM)
        os.chmod(path, 0o644)
        return path

    def folder(self, mode, owner=0, group=0):
        self.count += 1
        path = os.path.join(self.scratch.root, "folder-%d" % self.count)
        os.makedirs(path)
        os.chown(path, owner, group)
        os.chmod(path, mode)
        return path

    def as_attacker(self, argv, cwd):
        subprocess.run(as_user(ATTACKER, argv), cwd=cwd, check=True, timeout=60,
                       stderr=subprocess.DEVNULL)

    def kovra_as_victim(self, cwd):
        proc = subprocess.run(as_user(VICTIM, [self.kovra]), cwd=cwd, timeout=60,
                              env={"PATH": "/usr/bin:/bin"})
        self.assertEqual(proc.returncode, 0)

    def shared_folders(self):
        return [("sticky 1777", self.folder(0o1777)), ("plain 0777", self.folder(0o777)),
                ("group-shared 2770", self.folder(0o2770, 0, GROUP))]

    def plant_and_run(self, settings):
        for label, shared in self.shared_folders():
            for plant in ("link to a file", "dangling link", "hard link"):
                with self.subTest(settings=settings, folder=label, plant=plant):
                    secret = self.secret()
                    planted = os.path.join(shared, NAME)
                    if plant == "dangling link":
                        os.remove(secret)
                    if plant == "hard link":
                        # With fs.protected_hardlinks at 1 the attacker may not
                        # link a file of the victim's: the kernel keeps that
                        # case out already.
                        try:
                            self.as_attacker(["ln", secret, planted], shared)
                        except subprocess.CalledProcessError:
                            os.remove(secret)
                            continue
                    else:
                        self.as_attacker(["ln", "-s", secret, planted], shared)
                    before = snapshot(secret) if plant != "dangling link" else None

                    self.kovra_as_victim(shared)

                    if before is None:
                        self.assertFalse(os.path.lexists(secret))
                    else:
                        self.assertEqual(snapshot(secret), before)
                    self.assertEqual(os.listdir(shared), [NAME])
                    os.remove(planted)
                    if before is not None:
                        os.remove(secret)

    def test_nothing_planted_in_a_shared_folder_is_written_through(self):
        if not sysctls_writable():
            self.plant_and_run(None)
            return
        for value in (0, 1):
            with sysctls(value):
                self.plant_and_run(value)

    def test_a_plain_file_in_a_shared_folder_gets_the_marker(self):
        for label, shared in self.shared_folders():
            with self.subTest(label):
                self.kovra_as_victim(shared)
                self.assertEqual(harness.read(os.path.join(shared, NAME)), MARKER)

    def test_in_the_victims_own_folder_the_victims_links_are_followed(self):
        secret = self.secret()
        link = os.path.join(self.private, NAME)
        os.symlink(secret, link)
        os.lchown(link, VICTIM, VICTIM)
        self.kovra_as_victim(self.private)
        self.assertEqual(harness.read(secret), MARKER)
        self.assertTrue(os.path.islink(link))

    def test_a_file_swapped_for_a_link_is_never_written_through(self):
        """The attacker swaps kovra.flg, a plain file of its own, and a link to
        the victim's file, again and again, while the victim runs kovra a
        bounded number of times. A check of the name followed by an open of
        the name loses this race within a few hundred runs."""
        shared = self.folder(0o1777)
        secret = self.secret()
        before = snapshot(secret)
        # renameat2 with RENAME_EXCHANGE swaps the two names in one call, as
        # fast as the attacker can make system calls.
        swapper = (
            "import ctypes, os, sys\n"
            "secret, stop = sys.argv[1], sys.argv[2]\n"
            "libc = ctypes.CDLL(None, use_errno=True)\n"
            "with open(%r, 'wb') as f:\n"
            "    f.write(b'attacker')\n"
            "os.symlink(secret, 'swap')\n"
            "while not os.path.exists(stop):\n"
            "    for i in range(1000):\n"
            "        if libc.renameat2(-100, b'swap', -100, %r, 2) != 0:\n"
            "            sys.exit(ctypes.get_errno())\n" % (NAME, NAME.encode()))
        stop = os.path.join(self.scratch.root, "stop")
        value = 0 if sysctls_writable() else None
        with sysctls(value):
            attacker = subprocess.Popen(
                as_user(ATTACKER, [sys.executable, "-c", swapper, secret, stop]), cwd=shared)
            try:
                # The name stands from the attacker's start on: the victim
                # never makes it, and so never owns it.
                while not os.path.lexists(os.path.join(shared, NAME)):
                    self.assertIsNone(attacker.poll())
                for _ in range(SWAP_RUNS):
                    self.kovra_as_victim(shared)
            finally:
                open(stop, "wb").close()
                attacker.wait(timeout=60)
        self.assertEqual(attacker.returncode, 0)
        self.assertEqual(snapshot(secret), before)
        self.assertEqual(sorted(os.listdir(shared)), [NAME, "swap"])


if __name__ == "__main__":
    unittest.main()
