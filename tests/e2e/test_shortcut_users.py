# SPDX-License-Identifier: Zlib
"""Our "shortcut" tool natively as one of two unprivileged users, in folders
that the other user may write too (sticky 1777, plain 0777, group-shared 2770)
and in a private one: links and hard links that stand at the shortcut's name,
at names of the temporary form, or in place of a killed run's leftover, never
lead the tool to write, move or remove the victim's files, which stay byte for
byte and in place.

Needs root, to run the tool as the two users (setpriv, numeric IDs, no
accounts needed) and to give each planted link its owner; hard links are made
by root, as another user could where fs.protected_hardlinks is 0.
"""

import os
import secrets
import shutil
import subprocess
import unittest

import harness

pytestmark = harness.native_only

VICTIM, OTHER, GROUP = 2901, 2902, 2900  # IDs that no account uses
PRECIOUS = b"the victim's own file\n"


def as_user(uid, argv):
    return harness.as_user(uid, argv, GROUP)


@harness.two_users
class PlantedLinks(harness.Case):
    def setUp(self):
        super().setUp()
        root = self.scratch.root
        os.chmod(root, 0o755)
        self.tool = harness.copy_for_others(self.scratch, "shortcut")
        own = os.path.join(root, "victim")
        os.mkdir(own, 0o700)
        os.chown(own, VICTIM, VICTIM)
        # The victim's files that links lead to: notes, and a shortcut of the
        # tool's own form to the very target the victim asks for.
        self.program = "/usr/bin/true"
        self.files = {}
        for name, data in [("notes", PRECIOUS),
                           ("Mine.desktop", b"[Desktop Entry]\nType=Application\nName=Mine\n"
                            b"Exec=\"/usr/bin/true\"\nPath=/usr/bin\n")]:
            path = os.path.join(own, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chown(path, VICTIM, VICTIM)
            self.files[path] = data
        for uid in (VICTIM, OTHER):
            self.addCleanup(shutil.rmtree, "/tmp/shortcut-%d" % uid, True)

    def folder(self, label, mode, owner=0, group=0):
        path = os.path.join(self.scratch.root, label)
        os.mkdir(path)
        os.chown(path, owner, group)
        os.chmod(path, mode)
        return path

    def folders(self):
        return [("sticky", self.folder("sticky", 0o1777)),
                ("plain", self.folder("plain", 0o777)),
                ("group", self.folder("group", 0o2770, group=GROUP)),
                ("private", self.folder("private", 0o700, owner=VICTIM, group=VICTIM))]

    def tool_as_victim(self, action, folder, prefix=()):
        done = subprocess.run(list(prefix) + as_user(VICTIM, [
            self.tool, "/A:" + action, "/T:" + self.program, "/F:" + folder + "/Tool.lnk"]),
            env={"PATH": "/usr/bin:/bin"}, capture_output=True, timeout=120)
        return done.returncode, done.stderr.decode("latin-1").splitlines()

    def plant(self, folder, name, target, hard, owner):
        path = os.path.join(folder, name)
        if hard:
            os.link(target, path)
        else:
            os.symlink(target, path)
            os.lchown(path, owner, owner)
        return path

    def state(self):
        """The victim's files as they must stay: bytes, inode and time."""
        result = {}
        for path in self.files:
            about = os.lstat(path)
            result[path] = (harness.read(path), about.st_ino, about.st_mtime_ns, about.st_uid)
        return result

    def planted(self, paths):
        return {p: (os.lstat(p).st_ino, os.path.islink(p) and os.readlink(p)) for p in paths}

    def test_links_at_every_name_the_tool_may_use_are_never_written_through(self):
        before = self.state()
        for label, folder in self.folders():
            # In the private folder only the victim plants links: its own.
            owner = VICTIM if label == "private" else OTHER
            for hard in (False, True):
                for target in self.files:
                    with self.subTest(folder=label, hard=hard, target=os.path.basename(target)):
                        for name in os.listdir(folder):
                            os.remove(os.path.join(folder, name))
                        at_name = self.plant(folder, "Tool.desktop", target, hard, owner)
                        names = [".~sc" + secrets.token_hex(8) for _ in range(20)]
                        names += [".~sc%08x" % (os.getpid() * 2654435761 % 2**32 ^ i * 40503)
                                  for i in range(4)]
                        others = [self.plant(folder, n, target, hard, owner) for n in names]
                        watched = self.planted(others)
                        for action in ("C", "C", "D"):
                            code, lines = self.tool_as_victim(action, folder)
                            self.assertIn(code, (0, 2), lines)
                            self.assertEqual(len(lines), 0 if code == 0 else 1, lines)
                            self.assertEqual(self.state(), before)
                            self.assertEqual(self.planted(others), watched)
                        self.assertTrue(not os.path.lexists(at_name) or
                                        os.path.islink(at_name) or hard or
                                        harness.read(at_name).startswith(b"[Desktop Entry]"))

    def test_a_leftover_replaced_by_a_link_is_left_alone(self):
        harness.require_tracing()
        before = self.state()
        notes = next(p for p in self.files if p.endswith("notes"))
        for label, folder in self.folders()[:3]:
            for plant in ("link", "hard link", "the other user's file"):
                with self.subTest(folder=label, plant=plant):
                    for name in os.listdir(folder):
                        os.remove(os.path.join(folder, name))
                    # An entry, then a run killed between the naming of its
                    # temporary file and the rename: the leftover is marked.
                    self.assertEqual(self.tool_as_victim("C", folder)[0], 0)
                    self.program = "/usr/bin/false"
                    code, _ = self.tool_as_victim("C", folder, prefix=[
                        "strace", "-f", "-o", "/dev/null", "-e", "trace=renameat,renameat2",
                        "-e", "inject=renameat,renameat2:signal=KILL:when=1"])
                    self.program = "/usr/bin/true"
                    self.assertNotEqual(code, 0)
                    left = [n for n in os.listdir(folder) if n.startswith(".~sc")]
                    self.assertEqual(len(left), 1, os.listdir(folder))
                    path = os.path.join(folder, left[0])
                    os.remove(path)
                    if plant == "link":
                        self.plant(folder, left[0], notes, False, OTHER)
                    elif plant == "hard link":
                        self.plant(folder, left[0], notes, True, OTHER)
                    else:
                        with open(path, "wb") as f:
                            f.write(b"the other user's\n")
                        os.chown(path, OTHER, OTHER)
                    watched = self.planted([path])
                    self.assertEqual(self.tool_as_victim("C", folder)[0], 0)
                    self.assertEqual(self.planted([path]), watched)
                    self.assertEqual(self.state(), before)


if __name__ == "__main__":
    unittest.main()
