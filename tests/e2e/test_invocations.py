# SPDX-License-Identifier: Zlib
"""The forms in which installers and launchers call pinlink, end to end under
Wine: pinlink, the shipped shortcut tool and kovra installed together in a
folder with a blank in its name, pinlink started in each form of the table,
and the shortcut it leaves on the desktop read back twice, by lnkinfo from
the file and through the shell's own link object (the resolve fixture), with
its target and working folder exact.

The Windows Installer's form, a type 34 action with the quoted request, is
test_installers' part: it installs the example package, whose action is that.
"""

import os
import shutil
import subprocess
import unittest
import uuid

import harness
import test_installers

pytestmark = harness.wine_only

# What each row asks, with {folder} the install folder as Windows names it
# (no backslash at its end), {rooted} the same without its drive, {name} the
# shortcut's unique name and {elsewhere} a file on drive C:. "how" is the way
# pinlink is started: directly in the folder ("direct"), in another folder
# ("outside"), through cmd /c, or by an NSIS installer's ExecWait. Then the
# target and the working folder that the shortcut must hold.
ROWS = [
    ("quoted whole", "direct", '"kovra.exe;{name}"', r"{folder}\kovra.exe", "{folder}"),
    ("quoted pieces", "direct", '"kovra.exe";"{name}"', r"{folder}\kovra.exe", "{folder}"),
    ("a blank in the name, unquoted", "direct", "kovra.exe;{name}", r"{folder}\kovra.exe",
     "{folder}"),
    ("a whole target, from elsewhere", "outside", r'"{folder}\kovra.exe;{name}"',
     r"{folder}\kovra.exe", "{folder}"),
    ("[INSTALLDIR]kovra.exe, which ends the folder in a backslash", "direct",
     r'"{folder}\kovra.exe";"{name}"', r"{folder}\kovra.exe", "{folder}"),
    ("[INSTALLDIR] alone: the folder, ending in a backslash", "direct", r'"{folder}\;{name}"',
     "{folder}\\", "{folder}"),
    ("a share", "direct", r"\\localhost\share\tool.exe;{name}", r"\\localhost\share\tool.exe",
     r"\\localhost\share"),
    ("a rooted target, on the directory's drive", "outside", r'"{rooted}\kovra.exe;{name}"',
     r"{folder}\kovra.exe", "{folder}"),
    ("a target on the directory's drive, in the other case", "direct", '"z:kovra.exe;{name}"',
     r"{folder}\kovra.exe", "{folder}"),
    ("a target on another drive, from its root", "direct", '"C:{elsewhere};{name}"',
     r"C:\{elsewhere}", "C:\\"),
    ("through cmd /c", "cmd", '"kovra.exe;{name}"', r"{folder}\kovra.exe", "{folder}"),
    ("through NSIS ExecWait", "nsis", '"kovra.exe;{name}"', r"{folder}\kovra.exe", "{folder}"),
]

PROGRAMS = {"pinlink.exe": "launcher/pinlink", "shortcut.exe": "shortcut/shortcut",
            "kovra.exe": "marker/kovra"}


def system32(name):
    return os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "windows", "system32", name)


class Invocations(harness.Case):
    def setUp(self):
        super().setUp()
        self.host = self.scratch.path("My App")
        os.makedirs(self.host)
        for name, built in PROGRAMS.items():
            shutil.copy(os.path.join(harness.BUILD, built + ".exe"), os.path.join(self.host, name))
        self.folder = harness.system_path(self.host)
        self.outside = self.scratch.root
        # A file on drive C: of the prefix, for the target on another drive.
        self.elsewhere = "pinlink-e2e-%s.exe" % uuid.uuid4().hex[:8]
        drive_c = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c")
        with open(os.path.join(drive_c, self.elsewhere), "wb") as f:
            f.write(b"MZ")
        self.addCleanup(os.remove, os.path.join(drive_c, self.elsewhere))

    def places(self, text, name):
        return text.format(folder=self.folder, rooted=self.folder[2:], name=name,
                           elsewhere=self.elsewhere)

    def start(self, how, request):
        """Starts pinlink in the row's way; returns the exit code of what ran."""
        pinlink = os.path.join(self.host, "pinlink.exe")
        if how in ("direct", "outside"):
            cwd = self.host if how == "direct" else self.outside
            return harness.run(None, line=b"pinlink.exe " + request, app=pinlink,
                               scratch=self.scratch, cwd=cwd, timeout=120)
        if how == "cmd":
            return harness.run(None, line=b"cmd /c pinlink.exe " + request, app=system32("cmd.exe"),
                               scratch=self.scratch, cwd=self.host, timeout=120)
        return self.nsis(request)

    def nsis(self, request):
        """Builds and runs a silent NSIS installer whose one step is the
        ExecWait of pinlink in the folder, as the example's."""
        harness.require("makensis")
        script = os.path.join(self.scratch.root, "forms.nsi")
        setup = os.path.join(self.scratch.root, "forms-setup.exe")
        folder = self.folder.encode()
        with open(script, "wb") as f:
            f.write(b"Unicode true\nSilentInstall silent\nRequestExecutionLevel user\n"
                    b'Name "forms"\nOutFile "' + setup.encode() + b'"\n'
                    b'Section\n  SetOutPath "' + folder + b'"\n'
                    b"  ExecWait '\"" + folder + b"\\pinlink.exe\" " + request + b"'\nSectionEnd\n")
        subprocess.run(["makensis", "-V2", "-WX", script], check=True, timeout=120,
                       stdout=subprocess.DEVNULL)
        return harness.run(None, line=b"setup.exe", app=setup, scratch=self.scratch,
                           cwd=self.scratch.root, timeout=120)

    def link_object(self, link):
        """The target and working folder through the shell's link object. A
        target that does not exist (the share) has no item list, so only the
        target as stored is read, and the folder is left to lnkinfo."""
        result = os.path.join(self.scratch.root, "link.read")
        request = harness.system_path(link).encode() + b"|" + harness.system_path(result).encode()
        self.assertEqual(harness.run("resolve", request, cwd=self.scratch.root,
                                     scratch=self.scratch, timeout=120), 0)
        lines = harness.read(result).decode("utf-8").split("\n")
        os.remove(result)
        self.assertFalse(lines[0].startswith("failed"), lines)
        if lines[1].startswith("failed items"):
            return lines[0], None
        self.assertGreaterEqual(len(lines), 4, lines)
        return lines[0], lines[2]

    def test_each_form_gives_the_shortcut_it_names(self):
        for what, how, request, target, working in ROWS:
            with self.subTest(what):
                name = "e2e-%s My Tool.lnk" % uuid.uuid4().hex[:8]
                link = os.path.join(self.scratch.desktop, name)
                self.addCleanup(lambda p=link: os.path.exists(p) and os.remove(p))
                self.assertEqual(self.start(how, self.places(request, name).encode()), 0)
                self.assertTrue(os.path.exists(link), "no shortcut " + name)
                target, working = self.places(target, name), self.places(working, name)
                found, folder = test_installers.lnkinfo(link, "utf-8")
                self.assertEqual((found, folder), (target, working), "lnkinfo")
                found, folder = self.link_object(link)
                self.assertEqual(found, target, "the shell's link object")
                if folder is not None:
                    self.assertEqual(folder, working, "the shell's link object")


if __name__ == "__main__":
    unittest.main()
