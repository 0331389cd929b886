# SPDX-License-Identifier: Zlib
"""What the tool is given for paths that users have, end to end.

Natively a backslash is an ordinary byte of a Linux name and a quotation mark
is legal in one: an install folder named back\\slash or holding a quotation
mark, and a desktop holding one, reach the tool's arguments exactly, read back
by the Windows rules from the command line that the stand-in tool records.
"""

import os
import unittest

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
        calls = os.path.join(cwd, "shortcut.calls")
        records = test_pinlink.parse_calls(harness.read(calls))
        os.remove(calls)
        self.assertEqual(len(records), 1)
        return commandline.split_line(records[0][2])


@unittest.skipIf(harness.WINE, "Linux names")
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


if __name__ == "__main__":
    unittest.main()
