# SPDX-License-Identifier: Zlib
"""kovra natively as one of two unprivileged users, where a link stands at
kovra.flg: in a folder that others may write (mode 1777 like /tmp, or 0777) no
link is written through, whoever owns it and whether its target exists or not,
and the target stays byte for byte as it was; in the caller's own folder the
caller's link is followed, and a chain of links is judged link by link by the
rule of the kernel's fs.protected_symlinks, which the layer applies itself, so
it holds however that setting is.

Needs root, to run the program as the two users (setpriv, numeric IDs, no
accounts needed) and to give each link its owner."""

import os
import subprocess
import unittest

import harness

pytestmark = harness.native_only

CALLER = 65534  # nobody
OTHER = 65533  # an ID that no account uses
NAME = "kovra.flg"
MARKER = b"kovra\r\n"
PRECIOUS = b"the caller's own file\n"


@harness.two_users
class SharedFolderLinks(harness.Case):
    def setUp(self):
        super().setUp()
        root = self.scratch.root
        os.chmod(root, 0o755)
        self.program = harness.copy_for_others(self.scratch, "kovra")
        # The caller's own folder, which holds the file a link leads to.
        self.own = os.path.join(root, "own")
        os.makedirs(self.own)
        os.chown(self.own, CALLER, CALLER)

    def folder(self, mode, owner=0):
        """A fresh folder with the mode and owner (root's by default)."""
        path = os.path.join(self.scratch.root, "shared-%d" % len(os.listdir(self.scratch.root)))
        os.makedirs(path)
        os.chown(path, owner, owner)
        os.chmod(path, mode)
        return path

    def kovra_as_caller(self, cwd):
        code = subprocess.run(
            harness.as_user(CALLER, [self.program]), cwd=cwd, env={"PATH": "/usr/bin:/bin"}, timeout=60).returncode
        self.assertEqual(code, 0)

    def test_a_link_is_followed_only_in_a_folder_of_the_callers_alone(self):
        # (label, folder mode, folder owner, owner of the link, whether the
        # target exists, whether the link is followed)
        cases = [
            ("the other user's link to a file", 0o1777, 0, OTHER, True, False),
            ("the other user's dangling link", 0o1777, 0, OTHER, False, False),
            ("the caller's own link to a file", 0o1777, 0, CALLER, True, False),
            ("the caller's own dangling link", 0o1777, 0, CALLER, False, False),
            ("the folder owner's link to a file", 0o1777, 0, 0, True, False),
            ("the folder owner's dangling link", 0o1777, 0, 0, False, False),
            ("the other user's link, folder not sticky", 0o777, 0, OTHER, True, False),
            ("the caller's link in the caller's folder", 0o755, CALLER, CALLER, True, True),
            ("the caller's dangling link in the caller's folder", 0o755, CALLER, CALLER, False,
             True),
        ]
        for i, (label, mode, folder_owner, owner, exists, followed) in enumerate(cases):
            with self.subTest(label):
                shared = self.folder(mode, folder_owner)
                target = os.path.join(self.own, "target-%d" % i)
                if exists:
                    with open(target, "wb") as f:
                        f.write(PRECIOUS)
                    os.chown(target, CALLER, CALLER)
                link = os.path.join(shared, NAME)
                os.symlink(target, link)
                os.lchown(link, owner, owner)
                before = os.stat(target) if exists else None

                self.kovra_as_caller(shared)

                self.assertTrue(os.path.islink(link))
                if followed:
                    self.assertEqual(harness.read(target), MARKER)
                elif exists:
                    self.assertEqual(harness.read(target), PRECIOUS)
                    after = os.stat(target)
                    self.assertEqual((after.st_ino, after.st_mtime_ns),
                                     (before.st_ino, before.st_mtime_ns))
                else:
                    self.assertFalse(os.path.lexists(target))
                self.assertEqual(sorted(os.listdir(shared)), [NAME])

    def test_a_chain_is_judged_link_by_link(self):
        # The caller's own link, in the caller's own folder, leads to one that
        # the other user planted in a shared folder.
        shared = self.folder(0o1777)
        own = self.folder(0o755, CALLER)
        target = os.path.join(self.own, "target")
        with open(target, "wb") as f:
            f.write(PRECIOUS)
        os.chown(target, CALLER, CALLER)
        planted = os.path.join(shared, "planted")
        os.symlink(target, planted)
        os.lchown(planted, OTHER, OTHER)
        mine = os.path.join(own, NAME)
        os.symlink(planted, mine)
        os.lchown(mine, CALLER, CALLER)
        self.kovra_as_caller(own)
        self.assertEqual(harness.read(target), PRECIOUS)


if __name__ == "__main__":
    unittest.main()
