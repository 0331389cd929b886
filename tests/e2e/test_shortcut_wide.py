# SPDX-License-Identifier: Zlib
"""shortcut.exe in UTF-16 under Wine: the limits counted in UTF-16 units, as
Windows counts them, and the files at the link's name that it will not
replace.
"""

import os
import struct
import subprocess
import unittest

import harness
from shortcut_tool import LINK_CLSID, LINK_HEADER_SIZE, read_shell_link, run_tool, tree

pytestmark = harness.wine_only

# Cyrillic letters: two bytes each in UTF-8, one UTF-16 unit.
DE, ZHE = "\u0434", "\u0436"


class WideLimits(harness.Case):
    def setUp(self):
        super().setUp()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)

    def cyrillic_target(self, length):
        """A relative target of `length` UTF-16 units: a folder of 99 letters,
        a backslash, and a file name of Cyrillic letters ending in .exe. The
        folder is made; the file is not needed."""
        folder = DE * 99
        os.makedirs(self.scratch.path(folder), exist_ok=True)
        return folder + "\\" + ZHE * (length - 99 - 1 - 4) + ".exe"

    def request(self, target, name="\u042f\u0440\u043b\u044b\u043a"):
        return run_tool(["/A:C", "/T:" + target,
                         "/F:" + harness.system_path(os.path.join(self.links, name))],
                        self.scratch.work)

    def test_a_target_is_measured_in_utf16_units(self):
        work = harness.system_path(self.scratch.work) + "\\"
        # 200 letters are 400 bytes and more in UTF-8, well past MAX_PATH
        # bytes; and a full path of 259 units is the longest that fits.
        for length in [200, 259 - len(work)]:
            with self.subTest(length=length):
                target = self.cyrillic_target(length)
                self.assertEqual((self.request(target)[:2]), (0, []))
                link = os.path.join(self.links, "\u042f\u0440\u043b\u044b\u043a.lnk")
                found = harness.read_link(link, self.scratch)
                self.assertEqual(found["stored"], work + target)
                self.assertEqual(found["folder"], work + DE * 99)
                self.assertEqual(read_shell_link(link)[1], work + DE * 99)
                os.remove(link)
        # One unit more, and a target of 260 letters, are refused.
        before = tree(self.scratch.root)
        for length in [260 - len(work), 260]:
            with self.subTest(length=length):
                code, lines, _ = self.request(self.cyrillic_target(length))
                self.assertEqual(code, 2, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("path too long", lines[0])
                self.assertEqual(tree(self.scratch.root), before)

    def test_a_file_that_is_not_a_shell_link_stays(self):
        good = struct.pack("<I", LINK_HEADER_SIZE) + LINK_CLSID
        cases = [
            ("text", b"the user's own notes\r\n" * 4),
            ("empty", b""),
            ("short header", good[:19]),
            ("other class", good[:4] + bytes(16) + bytes(64)),
            ("other size", struct.pack("<I", 0x4D) + LINK_CLSID + bytes(64)),
        ]
        target = harness.system_path(self.scratch.path("tool.exe"))
        for case, content in cases:
            for name in ["Tool.lnk", "Tool"]:
                with self.subTest(case=case, name=name):
                    path = os.path.join(self.links, "Tool.lnk")
                    with open(path, "wb") as f:
                        f.write(content)
                    before = tree(self.scratch.root)
                    code, lines, _ = self.request(target, name)
                    self.assertEqual(code, 2, lines)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("not a shortcut", lines[0])
                    self.assertEqual(harness.read(path), content)
                    self.assertEqual(tree(self.scratch.root), before)
        # A Shell Link there is replaced, with the header alone checked.
        with open(path, "wb") as f:
            f.write(good)
        self.assertEqual(self.request(target, "Tool")[:2], (0, []))
        self.assertEqual(read_shell_link(path)[0].lower(), target.lower())

    def run_wide(self, line):
        """Runs a UTF-16 command line, which may hold what no code page can
        carry, through the launch_wide fixture; returns the exit code."""
        request = os.path.join(self.scratch.root, "wide.request")
        with open(request, "wb") as f:
            f.write(line.encode("utf-16-le", "surrogatepass"))
        env = dict(os.environ)
        env.update(harness.wine_env())
        fixture = os.path.join(harness.BUILD, "tests", "fixtures", "launch_wide.exe")
        subprocess.run(["wine", fixture, harness.system_path(request)], cwd=self.scratch.work,
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
        return harness.exit_code(request + ".exit")

    def test_an_unpaired_surrogate_is_refused_and_a_pair_is_kept(self):
        tool = harness.system_path(harness.program("shortcut"))
        link = harness.system_path(os.path.join(self.links, "Tool"))
        work = harness.system_path(self.scratch.work)
        for where, lone in [("target", "\ud800"), ("target", "\udc00"), ("file", "\udbff")]:
            with self.subTest(where=where, lone=hex(ord(lone))):
                target = "a" + lone + "b.exe" if where == "target" else "a.exe"
                name = link + (lone if where == "file" else "")
                line = '"%s" /A:C "/T:%s" "/F:%s"' % (tool, target, name)
                self.assertEqual(self.run_wide(line), 1)
                self.assertEqual(os.listdir(self.links), [])
        # A pair of surrogates is one character beyond the plane, kept whole.
        line = '"%s" /A:C "/T:a\U0001F600b.exe" "/F:%s"' % (tool, link)
        self.assertEqual(self.run_wide(line), 0)
        found = harness.read_link(os.path.join(self.links, "Tool.lnk"), self.scratch)
        self.assertEqual(found["stored"], work + "\\a\U0001F600b.exe")


if __name__ == "__main__":
    unittest.main()
