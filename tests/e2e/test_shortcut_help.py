# SPDX-License-Identifier: Zlib
"""Our "shortcut" tool asked about itself, natively and under Wine: every form
of the help request and --version print on standard output and end with 0,
whatever else stands beside them, and change nothing.
"""

import os
import re
import unittest

import harness
from shortcut_tool import run_tool, tree

def project_version():
    """The project's version as the build under test was configured with it."""
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M).group(1)


class QuestionsAboutTheTool(harness.Case):
    def check(self, args):
        before = tree(self.scratch.root)
        code, lines, out = run_tool(args, self.scratch.work)
        self.assertEqual((code, lines), (0, []), args)
        self.assertEqual(tree(self.scratch.root), before)
        return out.decode("ascii")

    def test_help_names_both_actions(self):
        for args in (["--help"], ["-h"], ["/?"], ["/A:X", "--help"]):
            with self.subTest(args=args):
                text = self.check(args)
                self.assertIn("/A:C", text)
                self.assertIn("/A:D", text)
                self.assertTrue(text.startswith("usage: shortcut "), text)

    def test_version_is_the_projects(self):
        for args in (["--version"], ["--version", "/A:C"]):
            with self.subTest(args=args):
                text = self.check(args)
                self.assertRegex(text, r"^shortcut %s\r?\n$" % re.escape(project_version()))


if __name__ == "__main__":
    unittest.main()
