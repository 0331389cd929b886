# SPDX-License-Identifier: Zlib
"""pinlink with a desktop folder whose path does not fit, under Wine: in a
prefix of the test's own, the desktop is moved to a Cyrillic folder whose
path takes more than the 260 bytes that SHGetPathFromIDListA may write in
UTF-8 (though fewer than 260 characters, so the folder exists). Wine then
fills the 260 bytes and writes no zero; pinlink must take that for a failed
call and start nothing. A desktop of the same letters that fits is the
control: there the tool is started with it.
"""

import os
import subprocess
import unittest

import harness
import test_pinlink

FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
WORD = "Рабочий-стол"


@unittest.skipUnless(harness.WINE, "the shell folder calls are the Windows side's")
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
        os.makedirs(os.path.join(self.prefix, "drive_c", *parts))
        path = "C:\\" + "\\".join(parts)
        self.wine(["wine", "reg", "add", FOLDERS, "/v", "Desktop", "/t", "REG_EXPAND_SZ", "/d",
                   path, "/f"])
        return path

    def calls(self, desktop):
        self.assertEqual(harness.run("pinlink", b"a;b", cwd=self.scratch.work,
                                     scratch=self.scratch, variables=self.variables,
                                     path_dirs=[test_pinlink.stand_in_dir()], timeout=120), 0)
        calls = self.scratch.path("shortcut.calls")
        if not os.path.exists(calls):
            return []
        records = test_pinlink.parse_calls(harness.read(calls))
        os.remove(calls)
        return records

    def test_a_desktop_path_that_does_not_fit_starts_nothing(self):
        first = " ".join([WORD] * 8)
        fits = self.desktop(first)
        self.assertLess(len(fits.encode()), 260)
        cwd = harness.system_path(self.scratch.work)
        line = 'shortcut /A:C /T:"%s\\a" /F:"%s\\b"' % (cwd, fits)
        self.assertEqual(self.calls(fits), [(1, 6, line.encode())])

        long = self.desktop(first, " ".join([WORD] * 3))
        self.assertGreater(len(long.encode()), 260)
        self.assertLess(len(long), 260)
        self.assertEqual(self.calls(long), [])


if __name__ == "__main__":
    unittest.main()
