# SPDX-License-Identifier: Zlib
"""pinlink in a double-byte code page, under Wine: a Japanese locale, in which
Wine gives a program without the UTF-8 declaration code page 932, and a
pinlink built from the same sources with a manifest that lacks it (the
program as Windows before 10 version 1903 runs it). The second byte of 表 in
that code page is 0x5C, the backslash. A folder and a name ending in 表 must
reach the tool whole: the stand-in tool records the command line exactly, and
the shipped tool makes shortcuts that the shell's link object reads back.

The locale is made by the test itself with localedef, into the build tree
(LOCPATH), so that the machine needs no Japanese locale of its own.
"""

import os
import shutil
import subprocess
import unittest
import uuid

import commandline
import harness
import test_pinlink

pytestmark = harness.wine_only

ANSI_PINLINK = "tests/fixtures/ansi/pinlink.exe"

# The request in a folder named 表, and whether it names a shortcut that the
# real tool can make (a target that exists, a name with .lnk).
ROWS = [
    ("an empty target in a folder ending in 表", ";売上表.lnk", True),
    ("a name ending in 表", "kovra.exe;売上表", False),
    ("a target ending in 表 and a backslash", "表\\;表.lnk", True),
    ("the request quoted", '"kovra.exe;売上 表.lnk"', True),
    # Read by bytes, 0x5C before the mark would escape it and be dropped.
    ("a mark right behind 表 groups: its second byte is no backslash", '表";売上表.lnk', True),
]


def japanese_locale():
    """The locale variables of a ja_JP locale made for the tests."""
    folder = os.path.join(harness.BUILD, "wine", "locale")
    if not os.path.exists(os.path.join(folder, "ja_JP.UTF-8")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                        os.path.join(folder, "ja_JP.UTF-8")], check=True, timeout=300)
    return {"LOCPATH": folder, "LC_ALL": "ja_JP.UTF-8"}


class DoubleByteCodePage(harness.Case):
    def setUp(self):
        super().setUp()
        self.locale = japanese_locale()
        self.folder = self.scratch.path("表")
        os.makedirs(os.path.join(self.folder, "表"))
        with open(os.path.join(self.folder, "kovra.exe"), "wb") as f:
            f.write(b"MZ")

    def run_with(self, tool, request):
        """Runs the ANSI pinlink, with the tool beside it, in the folder."""
        programs = os.path.join(self.scratch.root, os.path.basename(os.path.dirname(tool)))
        os.makedirs(programs, exist_ok=True)
        shutil.copy(os.path.join(harness.BUILD, ANSI_PINLINK), programs)
        shutil.copy(tool, os.path.join(programs, "shortcut.exe"))
        pinlink = os.path.join(programs, "pinlink.exe")
        self.assertFalse(declares_utf8(pinlink), "the test's pinlink must lack the declaration")
        return harness.run(None, line=b"pinlink " + request.encode(), app=pinlink,
                           scratch=self.scratch, cwd=self.folder, variables=self.locale,
                           timeout=120)

    def test_the_tool_gets_the_paths_whole(self):
        cwd = harness.system_path(self.folder).encode()
        desktop = test_pinlink.desktop_path(self.scratch).encode()
        for what, request, _ in ROWS:
            with self.subTest(what):
                self.assertEqual(self.run_with(harness.program("stand-in"), request), 0)
                target, _, name = request.encode().partition(b";")
                calls = test_pinlink.parse_calls(harness.read(os.path.join(self.folder,
                                                                           "shortcut.calls")))
                os.remove(os.path.join(self.folder, "shortcut.calls"))
                expected = commandline.tool_line(cwd, target, desktop, name, wine=True)
                self.assertEqual(calls, [(1, 6, expected)])

    def test_the_shipped_tool_makes_the_shortcuts(self):
        for what, request, makes in ROWS:
            if not makes:
                continue
            with self.subTest(what):
                stem = "e2e-%s " % uuid.uuid4().hex[:8]
                request = request.replace(";", ";" + stem, 1)
                target, _, name = request.replace('"', "").partition(";")
                link = os.path.join(self.scratch.desktop, name)
                self.addCleanup(lambda p=link: os.path.exists(p) and os.remove(p))
                self.assertEqual(self.run_with(harness.program("shortcut"), request), 0)
                self.assertTrue(os.path.exists(link), "no shortcut " + name)
                found = harness.read_link(link, self.scratch)
                path = harness.system_path(self.folder) + "\\" + target
                self.assertEqual(found["stored"], path)
                # A folder's shortcut works in that folder, a file's in the file's.
                folder = path[:-1] if path.endswith("\\") else path.rpartition("\\")[0]
                self.assertEqual(found["folder"], folder)


def declares_utf8(program):
    return b">UTF-8</activeCodePage>" in harness.read(program)


if __name__ == "__main__":
    unittest.main()
