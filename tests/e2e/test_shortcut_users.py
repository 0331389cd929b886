# SPDX-License-Identifier: Zlib
"""Our "shortcut" tool natively as one of two unprivileged users, in folders
that the other user may write too (sticky 1777, plain 0777, group-shared 2770)
and in a private one: links and hard links that stand at the shortcut's name,
or at names of the temporary form never lead the tool to write, move or remove
the victim's files, which stay byte for byte and in place; a folder of another
user's on the desktop's way stops nothing; and a desktop that another user
turns into a link is refused.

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
                        names = [".shortcut-%s.tmp" % secrets.token_hex(8) for _ in range(20)]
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

    def test_a_lock_folder_that_another_user_made_changes_nothing(self):
        # Where older versions kept their lock: the tool has none, so a folder
        # of that name that another user made first stalls and stops nothing.
        fallback = "/tmp/shortcut-%d" % VICTIM
        shutil.rmtree(fallback, ignore_errors=True)
        self.addCleanup(shutil.rmtree, fallback, True)
        folder = self.folder("sticky", 0o1777)
        for mode in (0o700, 0o777):
            with self.subTest(mode=oct(mode)):
                os.mkdir(fallback)
                os.chown(fallback, OTHER, OTHER)
                os.chmod(fallback, mode)
                for action in ("C", "D"):
                    self.assertEqual(self.tool_as_victim(action, folder), (0, []))
                self.assertEqual(os.listdir(fallback), [])
                self.assertEqual(os.listdir(folder), [])
                os.rmdir(fallback)


@harness.two_users
class ADesktopTurnedIntoALink(harness.Case):
    """The desktop folder is reached one step at a time: a link on the way is
    followed only where it stands in a folder that no other user may write
    (root's or the victim's own, with no group or other write bit)."""

    def setUp(self):
        super().setUp()
        os.chmod(self.scratch.root, 0o755)
        self.tool = harness.copy_for_others(self.scratch, "shortcut")
        # The victim's autostart folder, where an entry would run at login.
        self.autostart = os.path.join(self.scratch.root, "victim", ".config", "autostart")
        os.makedirs(self.autostart)
        for path in (self.autostart, os.path.dirname(self.autostart),
                     os.path.dirname(os.path.dirname(self.autostart))):
            os.chown(path, VICTIM, VICTIM)

    def run_as(self, uid, action, desktop):
        done = subprocess.run(as_user(uid, [
            self.tool, "/A:" + action, "/T:/usr/bin/true", "/F:" + desktop + "/Tool.lnk"]),
            env={"PATH": "/usr/bin:/bin"}, capture_output=True, timeout=120)
        return done.returncode, done.stderr.decode("latin-1").splitlines()

    def test_a_link_that_another_user_put_in_place_of_the_desktop_is_refused(self):
        for label, mode in (("sticky", 0o1777), ("plain", 0o777), ("group", 0o2770)):
            shared = os.path.join(self.scratch.root, label)
            os.mkdir(shared)
            os.chown(shared, 0, GROUP)
            os.chmod(shared, mode)
            # Another user's link where the victim's desktop stood, and one a
            # step before it.
            desktop = os.path.join(shared, "Desktop")
            subprocess.run(as_user(OTHER, ["ln", "-s", self.autostart, desktop]), check=True)
            config = os.path.join(shared, "Config")
            subprocess.run(as_user(OTHER, ["ln", "-s", os.path.dirname(self.autostart), config]),
                           check=True)
            for folder, step in ((desktop, "Desktop"), (config + "/autostart", "Config")):
                for action in ("C", "D"):
                    with self.subTest(folder=label, path=folder, action=action):
                        code, lines = self.run_as(VICTIM, action, folder)
                        self.assertEqual(code, 2)
                        self.assertEqual(len(lines), 1, lines)
                        self.assertIn("the step %s is a symbolic link in a folder that "
                                      "others may write" % step, lines[0])
                        self.assertEqual(os.listdir(self.autostart), [])

    def test_a_link_in_a_folder_of_root_or_the_user_is_followed(self):
        # As /home -> /var/home: a link in root's folder (0755), and one in
        # the victim's own.
        roots = os.path.join(self.scratch.root, "roots")
        os.mkdir(roots, 0o755)
        own = os.path.join(self.scratch.root, "victim")
        for folder, owner in ((roots, 0), (own, VICTIM)):
            with self.subTest(folder=folder):
                link = os.path.join(folder, "desk")
                os.symlink(self.autostart, link)
                os.lchown(link, owner, owner)
                self.assertEqual(self.run_as(VICTIM, "C", link), (0, []))
                self.assertEqual(os.listdir(self.autostart), ["Tool.desktop"])
                self.assertEqual(self.run_as(VICTIM, "D", link), (0, []))
                self.assertEqual(os.listdir(self.autostart), [])


if __name__ == "__main__":
    unittest.main()
