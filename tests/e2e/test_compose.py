# SPDX-License-Identifier: Zlib
"""What the tool is given for paths that users have, end to end.

Natively a backslash is an ordinary byte of a Linux name and a quotation mark
is legal in one: an install folder named back\\slash or holding a quotation
mark, and a desktop holding one, reach the tool's arguments exactly, read back
by the Windows rules from the command line that the stand-in tool records.

Under Wine, the forms in which Windows callers write a request (Wine's own
quoting of an argument, a batch line with a tab, Python's list2cmdline) make
the shortcut they mean, read back with lnkinfo; and with a share as the
current directory, under code page 936 and a pinlink without the UTF-8
declaration, a rooted target goes on that share, whose name ends in a
character whose second byte is 0x5C.

A whole name (X:\\..., \\\\server\\share\\..., natively /...) goes where it says: the
desktop named as a whole path, or another existing folder.
"""

import os
import shutil
import subprocess
import unittest
import uuid

import commandline
import harness
import test_pinlink


class Composed(harness.Case):
    def tool_arguments(self, cwd, tail, variables=None):
        """Runs pinlink in cwd with the stand-in tool; returns the tool's
        arguments after its name, as the Windows rules read its command line."""
        os.makedirs(cwd, exist_ok=True)
        code = harness.run("pinlink", tail, cwd=cwd, scratch=self.scratch,
                           path_dirs=[test_pinlink.stand_in_dir()], variables=variables)
        self.assertEqual(code, 0)
        return self.recorded_arguments(cwd)

    def recorded_arguments(self, cwd):
        """The arguments of the stand-in tool's one run in cwd."""
        calls = os.path.join(cwd, "shortcut.calls")
        records = test_pinlink.parse_calls(harness.read(calls))
        os.remove(calls)
        self.assertEqual(len(records), 1)
        return commandline.split_line(records[0][2])


# Linux names.
@harness.native_only
class LinuxNames(Composed):
    def test_a_backslash_is_a_byte_of_the_folders_name(self):
        cwd = os.path.join(self.scratch.work, "back\\slash")
        arguments = self.tool_arguments(cwd, b"kovra;Kovra.lnk")
        self.assertEqual(arguments, [b"/A:C", ("/T:" + cwd + "/kovra").encode(),
                                     ("/F:" + self.scratch.desktop + "/Kovra.lnk").encode()])

    def test_a_backslash_in_the_target_is_no_separator(self):
        arguments = self.tool_arguments(self.scratch.work, b"\\usr\\bin\\true;T.lnk")
        self.assertEqual(arguments[1], ("/T:" + self.scratch.work + "/\\usr\\bin\\true").encode())

    def test_a_quotation_mark_in_the_install_folder(self):
        for folder in ['in"stall', 'ends in"', 'a\\"b', 'x\\\\"', '"']:
            with self.subTest(folder=folder):
                cwd = os.path.join(self.scratch.work, folder)
                arguments = self.tool_arguments(cwd, b"kovra;Kovra.lnk")
                self.assertEqual(arguments[1], ("/T:" + cwd + "/kovra").encode())
                arguments = self.tool_arguments(cwd, b"docs\\;Docs.lnk")
                self.assertEqual(arguments[1], ("/T:" + cwd + "/docs\\").encode())

    def test_a_quotation_mark_in_the_desktop(self):
        for folder in ['My "Desk"', 'Desk\\"', 'Desk"\\']:
            with self.subTest(folder=folder):
                desktop = os.path.join(self.scratch.home, folder)
                os.makedirs(desktop, exist_ok=True)
                arguments = self.tool_arguments(self.scratch.work, b"kovra;Kovra.lnk",
                                                variables={"XDG_DESKTOP_DIR": desktop})
                self.assertEqual(arguments, [b"/A:C", ("/T:" + self.scratch.work + "/kovra").encode(),
                                             ("/F:" + desktop + "/Kovra.lnk").encode()])

    def test_leading_blanks_from_a_shell_reach_the_pieces(self):
        # A shell hands each argument over as it is; the layer quotes one that
        # begins with a blank or a tab when it joins the command line, so the
        # frame's cut, which passes over blanks, keeps them.
        env = harness.environment(self.scratch, [test_pinlink.stand_in_dir()])
        for request, target, name in [(" kovra; x ", " kovra", " x "),
                                      ("\t kovra\\;x\\", "\t kovra\\", "x\\"),
                                      (' a"b; c', " ab", " c")]:
            with self.subTest(request=request):
                subprocess.run([harness.program("pinlink"), request], cwd=self.scratch.work,
                               env=env, stdin=subprocess.DEVNULL, timeout=60, check=True)
                self.assertEqual(self.recorded_arguments(self.scratch.work), [
                    b"/A:C", ("/T:%s/%s" % (self.scratch.work, target)).encode(),
                    ("/F:%s/%s" % (self.scratch.desktop, name)).encode()])

    def test_a_desktop_that_is_no_utf8_starts_nothing(self):
        # The desktop goes through wide characters, which no such bytes give.
        desktop = os.path.join(self.scratch.home.encode(), b"Desk\xff")
        os.makedirs(desktop)
        code = harness.run("pinlink", b"kovra;Kovra.lnk", cwd=self.scratch.work,
                           scratch=self.scratch, path_dirs=[test_pinlink.stand_in_dir()],
                           variables={"XDG_DESKTOP_DIR": os.fsdecode(desktop)})
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(self.scratch.path("shortcut.calls")))


def lnk_local_path(link):
    """The local path that lnkinfo reads from a Shell Link."""
    info = subprocess.run(["lnkinfo", link], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=60, check=True).stdout.decode()
    for line in info.splitlines():
        if line.strip().startswith("Local path"):
            return line.partition(": ")[2]
    return None


# The forms that Windows callers write.
@harness.wine_only
class WindowsCallers(harness.Case):
    def setUp(self):
        super().setUp()
        with open(self.scratch.path("kovra.exe"), "wb") as f:
            f.write(b"MZ")
        self.tools = os.path.dirname(harness.program("shortcut"))
        self.target = harness.system_path(self.scratch.path("kovra.exe"))

    def name(self, what):
        name = "e2e-%s %s.lnk" % (uuid.uuid4().hex[:8], what)
        link = os.path.join(self.scratch.desktop, name)
        self.addCleanup(lambda: os.path.exists(link) and os.remove(link))
        return name, link

    def assert_link(self, link):
        self.assertTrue(os.path.exists(link), "no shortcut " + os.path.basename(link))
        self.assertEqual(lnk_local_path(link), self.target)

    def test_wines_own_quoting_of_an_argument(self):
        # Wine writes each argument by the Windows rules: a blank quotes it
        # whole, a quotation mark becomes \".
        for form in ['"kovra.exe";{}', "kovra.exe;{}", '"kovra.exe;{}"', 'kovra.exe;"{}"']:
            with self.subTest(form):
                name, link = self.name("Wine form")
                env = harness.environment(self.scratch, [self.tools])
                subprocess.run(["wine", harness.program("pinlink"), form.format(name)],
                               cwd=self.scratch.work, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=120, check=True)
                self.assert_link(link)

    def test_pythons_quoting_of_an_argument(self):
        for form in ['"kovra.exe";{}', '"kovra.exe;{}"', 'kovra.exe;{}']:
            with self.subTest(form):
                name, link = self.name("Python form")
                line = subprocess.list2cmdline(["pinlink", form.format(name)]).encode()
                self.assertEqual(harness.run("pinlink", line=line, cwd=self.scratch.work,
                                             scratch=self.scratch, path_dirs=[self.tools]), 0)
                self.assert_link(link)

    def test_a_batch_line_with_a_tab_after_the_program(self):
        name, link = self.name("Tab")
        batch = self.scratch.path("tab.bat")
        with open(batch, "wb") as f:
            f.write(b'@cd /d "%s"\r\n"%s"\t"kovra.exe;%s"\r\n' % (
                harness.system_path(self.scratch.work).encode(),
                harness.system_path(harness.program("pinlink")).encode(), name.encode()))
        env = harness.environment(self.scratch, [self.tools])
        subprocess.run(["wine", "cmd", "/c", harness.system_path(batch)], cwd=self.scratch.work,
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
        self.assert_link(link)


# Shares and code pages are the Windows side's.
@harness.wine_only
class ShareUnderCodePage936(harness.Case):
    """Wine reads \\\\srv\\share as the folder dosdevices/unc/srv/share of the
    prefix; a batch file makes one the current directory, as cmd can."""

    SHARE = "淺"

    def setUp(self):
        super().setUp()
        folder = os.path.join(harness.BUILD, "wine", "locale")
        if not os.path.exists(os.path.join(folder, "zh_CN.UTF-8")):
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8",
                            os.path.join(folder, "zh_CN.UTF-8")], check=True, timeout=300)
        self.locale = {"LOCPATH": folder, "LC_ALL": "zh_CN.UTF-8"}
        unc = os.path.join(os.environ["E2E_WINEPREFIX"], "dosdevices", "unc")
        self.assertFalse(os.path.exists(unc), "the prefix has shares of its own")
        self.addCleanup(shutil.rmtree, unc, True)
        self.app = os.path.join(unc, "srv", self.SHARE, "app")
        os.makedirs(self.app)

    def test_a_rooted_target_goes_on_the_share(self):
        programs = os.path.join(self.scratch.root, "programs")
        os.makedirs(programs)
        shutil.copy(os.path.join(harness.BUILD, "tests/fixtures/ansi/pinlink.exe"), programs)
        shutil.copy(harness.program("stand-in"), os.path.join(programs, "shortcut.exe"))
        share = "\\\\srv\\" + self.SHARE
        batch = self.scratch.path("share.bat")
        with open(batch, "wb") as f:
            f.write(("@cd /d %s\\app\r\n\"%s\" \\x.exe;b\r\n" % (
                share, harness.system_path(os.path.join(programs, "pinlink.exe")))).encode("gbk"))
        env = harness.environment(self.scratch)
        env.update(self.locale)
        subprocess.run(["wine", "cmd", "/c", harness.system_path(batch)], cwd=self.scratch.work,
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)
        records = test_pinlink.parse_calls(harness.read(os.path.join(self.app, "shortcut.calls")))
        desktop = test_pinlink.desktop_path(self.scratch)
        line = 'shortcut /A:C /T:"%s\\x.exe" /F:"%s\\b"' % (share, desktop)
        self.assertEqual(records, [(1, 6, line.encode())])


class WholeNames(harness.Case):
    """With the shipped tool: the shortcut lands where the whole name says."""

    def setUp(self):
        super().setUp()
        with open(self.scratch.path("kovra.exe"), "wb") as f:
            f.write(b"MZ")
        self.other = os.path.join(self.scratch.root, "other")
        os.makedirs(self.other)

    def make(self, folder, name):
        """Runs pinlink for kovra.exe with the whole name folder/name; returns
        the file that the tool made (natively a desktop entry)."""
        made = os.path.join(folder, name if harness.WINE else name[:-4] + ".desktop")
        self.addCleanup(lambda: os.path.exists(made) and os.remove(made))
        sep = "\\" if harness.WINE else "/"
        place = test_pinlink.desktop_path(self.scratch) if folder == self.scratch.desktop \
            else harness.system_path(folder)
        tools = os.path.dirname(harness.program("shortcut"))
        request = ("kovra.exe;" + place + sep + name).encode()
        self.assertEqual(harness.run("pinlink", request, cwd=self.scratch.work,
                                     scratch=self.scratch, path_dirs=[tools]), 0)
        self.assertTrue(os.path.exists(made), "no " + made)
        return made

    def test_the_desktop_named_whole(self):
        made = self.make(self.scratch.desktop, "e2e-%s Whole.lnk" % uuid.uuid4().hex[:8])
        if harness.WINE:
            self.assertEqual(lnk_local_path(made), harness.system_path(self.scratch.path("kovra.exe")))

    def test_another_existing_folder(self):
        made = self.make(self.other, "Whole.lnk")
        self.assertEqual(os.listdir(self.other), [os.path.basename(made)])
        if harness.WINE:
            self.assertEqual(lnk_local_path(made), harness.system_path(self.scratch.path("kovra.exe")))


if __name__ == "__main__":
    unittest.main()
