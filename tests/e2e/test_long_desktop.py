# SPDX-License-Identifier: Zlib
"""pinlink with long desktop folders, under Wine: in a prefix of the test's
own, the desktop is moved (through the registry's User Shell Folders) to
folders whose paths take more than 260 bytes in UTF-8 though fewer than 260
characters: Cyrillic, 85 CJK characters (the most that a Linux folder name
holds in its 255 bytes) and about 200 CJK characters across three folders.
pinlink reads the path in wide characters, so the tool gets each whole, and
the shipped tool makes a shortcut in each. A pinlink without the UTF-8
declaration, in code page 1252, cannot hold a CJK desktop and starts nothing.
"""

import os
import shutil
import subprocess
import unittest

import harness
import test_pinlink

pytestmark = harness.wine_only

FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
WORD = "Рабочий-стол"
CJK = "淺"


class LongDesktop(harness.Case):
    def setUp(self):
        super().setUp()
        self.prefix = os.path.join(self.scratch.root, "prefix")
        self.variables = {"WINEPREFIX": self.prefix}
        self.wine(["wineboot", "--init"])
        self.addCleanup(self.wine, ["wineserver", "-w"])

    def wine(self, argv):
        env = harness.environment(self.scratch)
        env.update(self.variables)
        subprocess.run(argv, env=env, check=True, timeout=600, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def desktop(self, *parts):
        """Makes the folder on drive C: of the prefix and the desktop of its
        user; returns the path as Windows names it."""
        os.makedirs(os.path.join(self.prefix, "drive_c", *parts), exist_ok=True)
        path = "C:\\" + "\\".join(parts)
        self.wine(["wine", "reg", "add", FOLDERS, "/v", "Desktop", "/t", "REG_EXPAND_SZ", "/d",
                   path, "/f"])
        return path

    def calls(self, app=None, path_dirs=None):
        """Runs pinlink (by default the shipped one) for a;b with the stand-in
        tool, or for a;Tool.lnk with the tools in path_dirs; returns the
        stand-in's records."""
        tail = b"a;b" if path_dirs is None else b"a;Tool.lnk"
        self.assertEqual(harness.run("pinlink", tail, cwd=self.scratch.work, app=app,
                                     scratch=self.scratch, variables=self.variables,
                                     path_dirs=path_dirs or [test_pinlink.stand_in_dir()],
                                     timeout=120), 0)
        calls = self.scratch.path("shortcut.calls")
        if not os.path.exists(calls):
            return []
        records = test_pinlink.parse_calls(harness.read(calls))
        os.remove(calls)
        return records

    def test_a_long_desktop_reaches_the_tool_whole(self):
        cwd = harness.system_path(self.scratch.work)
        first = " ".join([WORD] * 8)
        cases = [("fits in 260 bytes", [first]),
                 ("Cyrillic past 260 bytes", [first, " ".join([WORD] * 3)]),
                 ("85 CJK characters", [CJK * 85]),
                 ("about 200 CJK characters", [CJK * 85, CJK * 85, CJK * 28])]
        tools = os.path.dirname(harness.program("shortcut"))
        for what, parts in cases:
            with self.subTest(what):
                desktop = self.desktop(*parts)
                self.assertLess(len(desktop) + len("\\Tool.lnk"), 260)
                line = 'shortcut /A:C /T:"%s\\a" /F:"%s\\b"' % (cwd, desktop)
                self.assertEqual(self.calls(), [(1, 6, line.encode())])
                self.assertEqual(self.calls(path_dirs=[tools]), [])
                folder = os.path.join(self.prefix, "drive_c", *parts)
                self.assertTrue(os.path.exists(os.path.join(folder, "Tool.lnk")))
        # Past the 511 bytes that the old buffer held, let alone MAX_PATH.
        self.assertGreater(len(self.desktop(CJK * 85, CJK * 85, CJK * 28).encode()), 511)

    def test_a_desktop_the_code_page_cannot_hold_starts_nothing(self):
        programs = os.path.join(self.scratch.root, "ansi")
        os.makedirs(programs)
        pinlink = os.path.join(programs, "pinlink.exe")
        shutil.copy(os.path.join(harness.BUILD, "tests/fixtures/ansi/pinlink.exe"), pinlink)
        shutil.copy(harness.program("stand-in"), os.path.join(programs, "shortcut.exe"))
        self.desktop("Desktop-" + CJK)
        self.assertEqual(self.calls(app=pinlink), [])
        # The control: a desktop of Latin letters that the code page holds.
        desktop = self.desktop("Bureau-é")
        self.assertEqual(len(self.calls(app=pinlink)), 1)
        self.assertEqual(len(self.calls()), 1, desktop)


if __name__ == "__main__":
    unittest.main()
