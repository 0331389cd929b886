# SPDX-License-Identifier: Zlib
"""shortcut.exe under Wine: names and targets that Windows would rewrite or
never take leave everything as it was; a file that takes the shortcut's name
while a run is held stays, and the run says so; a run never follows a link
that another user planted at its temporary names to the victim's file; a link
held open for a moment is replaced once it is let go, one held longer is left
whole within a bounded time; too many arguments are not understood.

The two-user cases need root (setpriv with numeric IDs, a Wine prefix of the
victim's own)."""

import glob
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

import harness
import wine_prefix
from shortcut_tool import read_shell_link, run_tool, tree

pytestmark = harness.wine_only

VICTIM = 2001
ATTACKER = 2002
SECRET = b"the victim's own file\n"


class Refusals(harness.Case):
    def setUp(self):
        super().setUp()
        # A desktop of the test's own in a parent of its own, both watched.
        self.parent = os.path.join(self.scratch.root, "parent")
        self.desktop = os.path.join(self.parent, "Desktop")
        os.makedirs(self.desktop)
        self.target = self.scratch.path("Tool.exe")
        open(self.target, "wb").close()

    def refused(self, target, file, code, words):
        before = tree(self.parent)
        exit_code, lines, _ = run_tool(["/A:C", "/T:" + target, "/F:" + file], self.scratch.work)
        self.assertEqual(exit_code, code, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(words, lines[0])
        self.assertEqual(tree(self.parent), before)

    def test_names_that_windows_turns_into_no_name_of_their_own(self):
        desktop = harness.system_path(self.desktop)
        for name in [".lnk.", ".lnk ", ".LNK. .", "...", " ", ".", "..", "sub\\..", "C:."]:
            for action in ["C", "D"]:
                with self.subTest(name=name, action=action):
                    before = tree(self.parent)
                    file = name if name.startswith("C:") else desktop + "\\" + name
                    code, lines, _ = run_tool(
                        ["/A:" + action, "/T:" + harness.system_path(self.target), "/F:" + file],
                        self.scratch.work)
                    self.assertEqual(code, 2, lines)
                    self.assertEqual(len(lines), 1, lines)
                    # A drive's letter and a colon first: drive-relative.
                    self.assertRegex(lines[0], "drive-relative" if name.startswith("C:")
                                     else "has no name|is only the ending .lnk")
                    self.assertEqual(tree(self.parent), before)
        # What Windows keeps of a name is the name written.
        for name, file in [("Tool.", "Tool.lnk"), ("Mine.lnk. ", "Mine.lnk"), (". .lnk", ". .lnk")]:
            with self.subTest(name=name):
                code, lines, _ = run_tool(["/A:C", "/T:" + harness.system_path(self.target),
                                           "/F:" + desktop + "\\" + name], self.scratch.work)
                self.assertEqual((code, lines), (0, []))
                self.assertIn(file, os.listdir(self.desktop))
                self.assertEqual(read_shell_link(os.path.join(self.desktop, file))[0],
                                 harness.system_path(self.target))

    def test_targets_that_can_never_be_files(self):
        file = harness.system_path(os.path.join(self.desktop, "Tool"))
        for target in ["file:///C:/Program%20Files/App/app.exe", "http://example.com/app.exe",
                       "C:\\App\\app.exe:stream", "relative:name", "a\x01b", "a\tb", "a*b",
                       "a?b", "a<b", "a>b", "a|b", "\\\\?\\C:\\App\\a?b"]:
            with self.subTest(target=target):
                self.refused(target, file, 2, "it can never be a file")
        # The system's own prefix for a path taken as it is passes.
        code, lines, _ = run_tool(["/A:C", "/T:\\\\?\\" + harness.system_path(self.target),
                                   "/F:" + file], self.scratch.work)
        self.assertEqual((code, lines), (0, []))
        self.assertEqual(os.listdir(self.desktop), ["Tool.lnk"])

    def test_too_many_arguments_are_not_understood(self):
        code, lines, _ = run_tool(["/x%d" % i for i in range(64)], self.scratch.work)
        self.assertEqual((code, lines), (1, ["shortcut: too many arguments"]))
        # One fewer is read, and judged as a request.
        code, lines, _ = run_tool(["/x%d" % i for i in range(63)], self.scratch.work)
        self.assertEqual(code, 1)
        self.assertIn("unexpected argument", lines[0])


class HeldLink(harness.Case):
    """Wine refuses to replace a file that any process holds open; the run
    tries again for a second."""

    def setUp(self):
        super().setUp()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.link = os.path.join(self.links, "Tool.lnk")
        self.old = self.scratch.path("Old.exe")
        self.new = self.scratch.path("New.exe")
        for path in [self.old, self.new]:
            open(path, "wb").close()
        self.assertEqual(self.tool(self.old)[0], 0)

    def tool(self, target):
        started = time.monotonic()
        code, lines, _ = run_tool(["/A:C", "/T:" + harness.system_path(target),
                                   "/F:" + harness.system_path(self.link)], self.scratch.work)
        return code, lines, time.monotonic() - started

    def held_for(self, seconds):
        # Shared for reading, writing and deletion, as a reader of the desktop
        # opens it; the open alone stops Wine's rename.
        holder = harness.Holder(self.scratch, self.link, 7)
        self.addCleanup(holder.release)
        threading.Timer(seconds, holder.release).start()
        return self.tool(self.new)

    def test_a_link_held_for_half_a_second_is_replaced(self):
        code, lines, _ = self.held_for(0.5)
        self.assertEqual((code, lines), (0, []))
        self.assertEqual(read_shell_link(self.link)[0], harness.system_path(self.new))

    def test_a_link_held_for_two_seconds_stays_whole(self):
        code, lines, took = self.held_for(2)
        self.assertEqual(code, 2)
        self.assertEqual(len(lines), 1, lines)
        self.assertLess(took, 1.5)
        self.assertEqual(read_shell_link(self.link)[0], harness.system_path(self.old))
        self.assertEqual(sorted(os.listdir(self.links)), ["Tool.lnk", "Tool.lnk.hold"])


@harness.two_users
class PlantedLinks(unittest.TestCase):
    """The victim runs the tool with a Wine prefix of its own in a folder that
    the attacker may write (0777: anyone may replace any name there); the
    attacker plants links to the victim's file at the names the tool uses.
    The victim's file stays byte for byte, and where it was."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="e2e-users-")
        os.chmod(cls.root, 0o755)
        cls.home = os.path.join(cls.root, "victim")
        os.makedirs(cls.home)
        os.chown(cls.home, VICTIM, VICTIM)
        os.chmod(cls.home, 0o700)
        cls.prefix = os.path.join(cls.home, "prefix")
        cls.tool = os.path.join(cls.root, "shortcut.exe")
        shutil.copyfile(harness.program("shortcut"), cls.tool)
        os.chmod(cls.tool, 0o755)
        cls.env = wine_prefix.environment(cls.prefix, cls.home)
        cls.env["LC_ALL"] = "C.UTF-8"
        subprocess.run(cls.as_victim(["wineboot", "--init"]), env=cls.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)

    @classmethod
    def tearDownClass(cls):
        # The victim's server ends on its own a few seconds after its last run.
        subprocess.run(cls.as_victim(["wineserver", "-w"]), env=cls.env, timeout=120)
        shutil.rmtree(cls.root, ignore_errors=True)

    @staticmethod
    def as_victim(argv):
        return harness.as_user(VICTIM, argv)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.root)
        os.chmod(self.work, 0o755)
        self.shared = os.path.join(self.work, "shared")
        os.makedirs(self.shared)
        os.chmod(self.shared, 0o777)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.secret = os.path.join(self.home, "secret-%s" % os.path.basename(self.work))
        with open(self.secret, "wb") as f:
            f.write(SECRET)
        os.chown(self.secret, VICTIM, VICTIM)
        os.chmod(self.secret, 0o600)
        self.secret_id = os.stat(self.secret).st_ino
        self.link = os.path.join(self.shared, "Tool.lnk")
        self.target = os.path.join(self.work, "Tool.exe")
        self.other = os.path.join(self.work, "Other.exe")
        for path in [self.target, self.other]:
            open(path, "wb").close()

    def run_victim(self, strace=(), target=None, action="C"):
        argv = list(strace) + self.as_victim(
            ["wine", self.tool, "/A:" + action, "/T:" + harness.system_path(target or self.target),
             "/F:" + harness.system_path(self.link)])
        return subprocess.run(argv, cwd=self.work, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120).returncode

    def plant(self, name, hard=False):
        """The attacker's link at a name in the shared folder, to the secret."""
        path = os.path.join(self.shared, name)
        if hard:
            os.link(self.secret, path)
        else:
            os.symlink(self.secret, path)
            os.lchown(path, ATTACKER, ATTACKER)
        return path

    def check_secret(self):
        self.assertEqual(harness.read(self.secret), SECRET)
        found = os.stat(self.secret)
        self.assertEqual(found.st_ino, self.secret_id)
        self.assertEqual((found.st_uid, found.st_mode & 0o777), (VICTIM, 0o600))

    def check_link(self):
        self.assertEqual(read_shell_link(self.link)[0], harness.system_path(self.target))

    def test_links_at_names_a_run_might_use(self):
        # Names of the temporary files' form: none is followed, none is
        # removed, by creations and by the removal.
        names = ["~shortcut-%032X.tmp" % n for n in range(64)] + ["Tool.lnk.tmp"]
        planted = [self.plant(name) for name in names]
        for round in range(3):
            self.assertEqual(self.run_victim(), 0)
        self.check_secret()
        self.check_link()
        self.assertEqual(self.run_victim(action="D"), 0)
        self.check_secret()
        for path in planted:
            self.assertEqual(os.readlink(path), self.secret)
        self.assertEqual(len(os.listdir(self.shared)), len(planted))

    def test_a_link_at_the_shortcuts_name_to_a_shortcut_of_the_victims(self):
        # Wine follows a Unix link whatever the tool asks; the final path of
        # what it opened shows that the name led elsewhere, and the victim's
        # own shortcut (one that the run would replace, or remove as its own)
        # stays where it is.
        self.assertEqual(self.run_victim(), 0)
        theirs = os.path.join(self.home, "Mine-%s.lnk" % os.path.basename(self.work))
        os.rename(self.link, theirs)
        content = harness.read(theirs)
        os.symlink(theirs, self.link)
        os.lchown(self.link, ATTACKER, ATTACKER)
        for action, target in [("C", self.other), ("D", self.target)]:
            with self.subTest(action=action):
                self.assertEqual(self.run_victim(target=target, action=action), 2)
                self.assertEqual(harness.read(theirs), content)
                self.assertEqual(os.readlink(self.link), theirs)
        os.remove(theirs)



class AppearedMeanwhile(harness.Case):
    """A run held at the flush of its temporary file (strace's delay_enter on
    the tool's one fsync), after it has judged what stands at the name; the
    test puts a file of the user's at the name meanwhile, from the Linux side,
    which no share mode stops."""

    def setUp(self):
        super().setUp()
        harness.require_tracing()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.link = os.path.join(self.links, "Tool.lnk")
        self.target = self.scratch.path("Tool.exe")
        self.other = self.scratch.path("Other.exe")
        for path in [self.target, self.other]:
            open(path, "wb").close()

    def args(self, target):
        return ["/A:C", "/T:" + harness.system_path(target), "/F:" + harness.system_path(self.link)]

    def test_a_file_put_at_the_name_during_a_run_stays(self):
        mine = b"the user's own file\n"
        for had_old in [False, True]:
            with self.subTest(old=had_old):
                if had_old:
                    self.assertEqual(run_tool(self.args(self.other), self.scratch.work)[:2], (0, []))
                env = dict(os.environ)
                env.update(harness.wine_env())
                held = subprocess.Popen(
                    ["strace", "-o", "/dev/null", "-e", "trace=fsync",
                     "-e", "inject=fsync:delay_enter=2000000:when=1",
                     "wine", harness.program("shortcut")] + self.args(self.target),
                    cwd=self.scratch.work, env=env, stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                deadline = time.monotonic() + 60
                while not glob.glob(os.path.join(self.links, "~shortcut-*.tmp")):
                    self.assertLess(time.monotonic(), deadline, "the run made no temporary file")
                    time.sleep(0.01)
                spare = os.path.join(self.scratch.root, "mine")
                with open(spare, "wb") as f:
                    f.write(mine)
                # Over the old link, or at the free name.
                os.replace(spare, self.link)
                _, err = held.communicate(timeout=120)
                lines = [line for line in err.decode("latin-1").splitlines()
                         if line and not line.startswith("wine:")]
                self.assertEqual(held.returncode, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("another file took its name meanwhile, and stays", lines[0])
                self.assertEqual(harness.read(self.link), mine)
                self.assertEqual(os.listdir(self.links), ["Tool.lnk"])
                os.remove(self.link)


if __name__ == "__main__":
    unittest.main()
