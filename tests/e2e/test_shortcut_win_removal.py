# SPDX-License-Identifier: Zlib
"""shortcut.exe under Wine: /A:D takes back only a Shell Link that the tool
writes, to the given target by any spelling of it; a second run that would
store what the link holds leaves it as it is; a run leaves nothing in the
registry; --help and --version print to a redirected standard output. Each
link is read back with lnkinfo and with the shell's own link object.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

import harness
import wine_prefix
from shortcut_tool import attributes, run_tool, set_hidden, with_settings
from test_executables import project_version
from test_shortcut_readers import lnkinfo_paths

pytestmark = harness.wine_only

# A target whose folders nothing writes to while the tests run: a link
# records the times of its target's folders, so a target in a folder that
# changes gives other bytes on each run.
STILL_TARGET = "C:\\windows\\notepad.exe"


class Removal(harness.Case):
    def setUp(self):
        super().setUp()
        harness.require("lnkinfo")
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.link = os.path.join(self.links, "Tool.lnk")
        self.target = self.scratch.path("Tool.exe")
        open(self.target, "wb").close()

    def tool(self, action, target, name="Tool"):
        """Runs the tool for a host path (or a relative one, as given)."""
        given = harness.system_path(target) if os.path.isabs(target) else target
        return run_tool(["/A:" + action, "/T:" + given,
                         "/F:" + harness.system_path(os.path.join(self.links, name))],
                        self.scratch.work)[:2]

    def make(self, target):
        self.assertEqual(self.tool("C", target), (0, []))
        local, _ = lnkinfo_paths(self.link)
        self.assertEqual(local, harness.system_path(target))

    def test_our_shortcut_is_removed_however_its_target_is_spelled(self):
        missing = self.scratch.path("gone", "Old.exe")
        cases = [("the same path", self.target, self.target),
                 ("another case", self.target, self.target.upper()),
                 # /T: relative to the current folder, as a creation takes it.
                 ("a relative path", self.target, "Tool.exe"),
                 ("a target that does not exist", missing, missing.upper())]
        for what, made, given in cases:
            with self.subTest(what):
                self.make(made)
                self.assertEqual(harness.read_link(self.link, self.scratch)["stored"],
                                 harness.system_path(made))
                self.assertEqual(self.tool("D", given), (0, []))
                self.assertEqual(os.listdir(self.links), [])

    def test_our_shortcut_is_removed_by_any_name_of_its_target(self):
        # An install folder on C: in the prefix, whose names have short forms
        # of their own; the same files are Z: paths on the Linux side.
        drive_c = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c")
        root = os.path.join(drive_c, "e2e-%s install" % uuid.uuid4().hex[:8])
        self.addCleanup(shutil.rmtree, root, True)
        folder = os.path.join(root, "My App")
        os.makedirs(folder)
        program = os.path.join(folder, "Tool.exe")
        open(program, "wb").close()

        def on_c(path):
            return "C:" + path[len(drive_c):].replace("/", "\\")

        short = harness.short_path(on_c(program), self.scratch)
        self.assertNotIn(short.lower(), [on_c(program).lower(),
                                         harness.system_path(program).lower()])
        cases = [("C:, removed by Z:", on_c(program), harness.system_path(program)),
                 ("Z:, removed by C:", harness.system_path(program), on_c(program)),
                 ("removed by the short name", on_c(program), short),
                 ("removed by the \\\\?\\ form", on_c(program), "\\\\?\\" + on_c(program)),
                 # A folder's shortcut stores its path with the backslash at
                 # its end; an uninstaller names it with or without one.
                 ("a folder, removed without the backslash", on_c(folder) + "\\", on_c(folder)),
                 ("a folder, removed with it", on_c(folder) + "\\", on_c(folder) + "\\"),
                 ("a folder by Z:", on_c(folder) + "\\", harness.system_path(folder))]
        for what, made, given in cases:
            with self.subTest(what):
                self.assertEqual(self.tool("C", made), (0, []))
                self.assertEqual(lnkinfo_paths(self.link)[0], made)
                self.assertEqual(harness.read_link(self.link, self.scratch)["stored"], made)
                self.assertEqual(self.tool("D", given), (0, []))
                self.assertEqual(os.listdir(self.links), [])
        # Once the files are gone only the paths are compared: a trailing
        # backslash still counts for nothing, another drive's spelling for
        # another target.
        self.assertEqual(self.tool("C", on_c(folder) + "\\"), (0, []))
        self.assertEqual(self.tool("C", on_c(program), "Program"), (0, []))
        shutil.rmtree(root)
        self.assertEqual(self.tool("D", on_c(folder)), (0, []))
        code, lines = self.tool("D", harness.system_path(program), "Program")
        self.assertEqual(code, 2)
        self.assertIn("a shortcut to another target", lines[0])
        self.assertEqual(os.listdir(self.links), ["Program.lnk"])

    def test_a_users_own_shortcut_to_the_same_target_stays(self):
        # The same name and target, and settings of the user's own.
        self.make(self.target)
        ours = harness.read(self.link)
        cases = [("arguments", dict(arguments="--profile work")),
                 ("an icon", dict(icon="C:\\windows\\notepad.exe")),
                 ("a minimised window", dict(show=7)),
                 ("a hot key", dict(hot_key=0x0641))]
        for what, settings in cases:
            with self.subTest(what):
                content = with_settings(ours, **settings)
                with open(self.link, "wb") as f:
                    f.write(content)
                found = harness.read_link(self.link, self.scratch)
                self.assertEqual(found["stored"], harness.system_path(self.target))
                self.assertEqual(found["arguments"], settings.get("arguments", ""))
                code, lines = self.tool("D", self.target)
                self.assertEqual(code, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("settings of its own", lines[0])
                self.assertEqual(harness.read(self.link), content)
        # The link as the tool wrote it is ours again.
        with open(self.link, "wb") as f:
            f.write(ours)
        self.assertEqual(self.tool("D", self.target), (0, []))
        self.assertEqual(os.listdir(self.links), [])

    def test_anything_else_stays_byte_for_byte(self):
        other = self.scratch.path("Other.exe")
        open(other, "wb").close()
        self.make(other)
        link_to_other = harness.read(self.link)
        cases = [("a shortcut to another target", link_to_other, "a shortcut to another target"),
                 ("no shortcut", b"my own notes\r\n", "a file that is not a shortcut"),
                 ("an empty file", b"", "a file that is not a shortcut"),
                 ("a link's start and nothing more", link_to_other[:20],
                  "a shortcut to another target")]
        for what, content, words in cases:
            with self.subTest(what):
                with open(self.link, "wb") as f:
                    f.write(content)
                before = os.stat(self.link)
                code, lines = self.tool("D", self.target)
                self.assertEqual(code, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(words, lines[0])
                self.assertEqual(harness.read(self.link), content)
                self.assertEqual(os.stat(self.link).st_mtime_ns, before.st_mtime_ns)

    def test_a_folder_at_the_name_stays(self):
        os.makedirs(self.link)
        code, lines = self.tool("D", self.target)
        self.assertEqual(code, 2)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(os.path.isdir(self.link))

    def exact(self, line):
        """Runs the tool with an exact command line; returns its exit code."""
        return harness.run(None, line=line.encode(), app=harness.program("shortcut"),
                           scratch=self.scratch, cwd=self.scratch.work)

    def test_a_folder_target_quoted_with_its_own_backslash(self):
        # An installer's folder property ends in a backslash and is quoted as
        # it is: /T:"[INSTALLDIR]" gives /T:"C:\App\" /F:"...", where the
        # standard rules read \" as a mark and /T: would swallow /F:. The
        # tool reads two switches, and the same target as with the backslash
        # doubled by the standard rules.
        folder = harness.system_path(self.scratch.path("My App"))
        os.makedirs(self.scratch.path("My App"))
        stored = []
        for ending in ["\\", "\\\\"]:
            with self.subTest(ending=ending):
                line = 'shortcut /A:C /T:"%s%s" /F:"%s"' % (folder, ending,
                                                           harness.system_path(self.link))
                self.assertEqual(self.exact(line), 0)
                stored.append(harness.read_link(self.link, self.scratch)["stored"])
                self.assertEqual(lnkinfo_paths(self.link)[0].rstrip("\\"), folder)
                line = line.replace("/A:C", "/A:D")
                self.assertEqual(self.exact(line), 0)
                self.assertEqual(os.listdir(self.links), [])
        self.assertEqual(stored[0], stored[1])

    def test_nothing_to_remove_is_done(self):
        # An uninstaller may run twice, or after the user removed the folder.
        self.assertEqual(self.tool("D", self.target), (0, []))
        self.assertEqual(self.tool("D", self.target, "no folder\\Tool"), (0, []))
        self.assertEqual(os.listdir(self.links), [])

    def test_the_name_follows_the_rules_of_a_creation(self):
        self.make(self.target)
        other = os.path.join(self.links, "Tool.lnk.lnk")
        shutil.copyfile(self.link, other)
        # "Tool" names Tool.lnk, as it does for /A:C; "Tool.LNK" the same file.
        self.assertEqual(self.tool("D", self.target, "Tool.LNK"), (0, []))
        self.assertEqual(os.listdir(self.links), ["Tool.lnk.lnk"])
        self.assertEqual(self.tool("D", self.target, "Tool.lnk.lnk"), (0, []))
        self.assertEqual(os.listdir(self.links), [])

    def test_a_removal_racing_creations_leaves_nothing_or_a_whole_link(self):
        env = dict(os.environ)
        env.update(harness.wine_env())
        for round in range(4):
            runs = []
            for action in ["C", "D", "C", "C", "D", "C"]:
                argv = ["wine", harness.program("shortcut"), "/A:" + action,
                        "/T:" + harness.system_path(self.target),
                        "/F:" + harness.system_path(self.link)]
                err = tempfile.TemporaryFile(dir=self.scratch.root)
                runs.append((subprocess.Popen(argv, cwd=self.scratch.work, env=env,
                                              stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL, stderr=err), err))
            for proc, err in runs:
                code = proc.wait(timeout=300)
                err.seek(0)
                lines = [line for line in err.read().decode("latin-1").splitlines()
                         if line and not line.startswith("wine:")]
                err.close()
                # A run that finds the file it judged gone, or another one at
                # the name, stops with the line that says so.
                if code != 0:
                    self.assertEqual((code, len(lines)), (2, 1), lines)
                    self.assertRegex(lines[0], "took its name meanwhile")
            with self.subTest(round=round):
                names = os.listdir(self.links)
                self.assertIn(names, [[], ["Tool.lnk"]])
                if names:
                    self.assertEqual(lnkinfo_paths(self.link)[0],
                                     harness.system_path(self.target))
                    self.assertEqual(harness.read_link(self.link, self.scratch)["stored"],
                                     harness.system_path(self.target))


class UnchangedLink(harness.Case):
    """A run that would store what the link at the name holds (the same
    target text and working folder, nothing else) writes nothing, whatever the
    bytes that the system fills in (the times of the target's folders)."""

    def setUp(self):
        super().setUp()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.link = os.path.join(self.links, "App.lnk")
        self.folder = self.scratch.path("App")
        os.makedirs(self.folder)
        self.target = os.path.join(self.folder, "app.exe")
        open(self.target, "wb").close()
        # The install folder's time an hour back, so that a new file in it
        # makes a time that the link's bytes show (they hold it to 2 s).
        past = time.time() - 3600
        os.utime(self.folder, (past, past))

    def run_for(self, target):
        return run_tool(["/A:C", "/T:" + target, "/F:" + harness.system_path(self.link)],
                        self.scratch.work)[:2]

    def state(self):
        about = os.stat(self.link)
        return harness.read(self.link), about.st_ino, about.st_mtime_ns

    def test_a_new_file_in_the_install_folder_changes_nothing(self):
        self.assertEqual(self.run_for(harness.system_path(self.target)), (0, []))
        before = self.state()
        open(os.path.join(self.folder, "new.dll"), "wb").close()
        for spare in range(2):
            self.assertEqual(self.run_for(harness.system_path(self.target)), (0, []))
            self.assertEqual(self.state(), before)
        self.assertEqual(os.listdir(self.links), ["App.lnk"])
        # A target text of another case is another text to store.
        upper = harness.system_path(self.target).upper()
        self.assertEqual(self.run_for(upper), (0, []))
        self.assertEqual(harness.read_link(self.link, self.scratch)["stored"], upper)
        self.assertEqual(lnkinfo_paths(self.link)[0], upper)

    def test_a_hidden_link_is_written_again_and_shown(self):
        # As a run killed between its move and showing the link leaves it;
        # the target's folders do not change, so the bytes would be the same.
        self.assertEqual(self.run_for(STILL_TARGET), (0, []))
        self.assertEqual(attributes(self.link, self.scratch), "A")
        set_hidden(self.link, self.scratch)
        self.assertEqual(attributes(self.link, self.scratch), "AH")
        self.assertEqual(self.run_for(STILL_TARGET), (0, []))
        self.assertEqual(attributes(self.link, self.scratch), "A")
        self.assertEqual(lnkinfo_paths(self.link)[0], STILL_TARGET)


class Registry(unittest.TestCase):
    """Runs in a fresh prefix of the test's own, where a key that any run of
    the tool ever made would still stand."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="e2e-registry-")
        cls.home = os.path.join(cls.root, "home")
        os.makedirs(os.path.join(cls.home, "Desktop"))
        cls.env = wine_prefix.environment(os.path.join(cls.root, "prefix"), cls.home)
        subprocess.run(["wineboot", "--init"], env=cls.env, check=True, timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-w"], env=cls.env, timeout=120)
        shutil.rmtree(cls.root, ignore_errors=True)

    def wine(self, argv):
        done = subprocess.run(["wine"] + argv, cwd=self.root, env=self.env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=120)
        return done.returncode, done.stdout.decode("utf-8", errors="replace")

    def user_keys(self):
        """Every key and value of the user's software but Wine's own, which
        its user interface code keeps for the session."""
        code, text = self.wine(["reg", "query", "HKCU\\Software", "/s"])
        self.assertEqual(code, 0, text)
        kept = []
        wine = False
        for line in filter(str.strip, text.splitlines()):
            if line.startswith("HKEY_"):
                wine = line.startswith("HKEY_CURRENT_USER\\Software\\Wine")
            if not wine:
                kept.append(line)
        return kept

    def test_runs_leave_nothing_in_the_registry(self):
        before = self.user_keys()
        self.assertTrue(before[0].startswith("HKEY_CURRENT_USER\\Software\\"), before[:3])
        link = "/F:" + harness.system_path(os.path.join(self.home, "Desktop", "Still"))
        for action, target in [("C", STILL_TARGET), ("C", STILL_TARGET),
                               ("C", "C:\\windows\\regedit.exe"), ("D", "C:\\windows\\regedit.exe")]:
            code, _ = self.wine([harness.program("shortcut"), "/A:" + action, "/T:" + target, link])
            self.assertEqual(code, 0)
        self.assertEqual(os.listdir(os.path.join(self.home, "Desktop")), [])
        self.assertEqual(self.user_keys(), before)


class Questions(harness.Case):
    def test_help_and_version_print_to_a_redirected_standard_output(self):
        version = "shortcut %d.%d.%d\r\n" % tuple(project_version())
        for args in [["--help"], ["/?"], ["-h"], ["/A:C", "--help"]]:
            with self.subTest(args=args):
                code, lines, out = run_tool(args, self.scratch.work)
                self.assertEqual((code, lines), (0, []))
                text = out.decode()
                self.assertTrue(text.startswith("usage: shortcut /A:C"), text)
                self.assertIn("/A:D", text)
                self.assertTrue(text.endswith("\r\n"))
                self.assertNotIn("\n", text.replace("\r\n", ""))
        code, lines, out = run_tool(["--version"], self.scratch.work)
        self.assertEqual((code, lines, out.decode()), (0, [], version))


if __name__ == "__main__":
    unittest.main()
