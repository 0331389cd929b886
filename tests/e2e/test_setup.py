# SPDX-License-Identifier: Zlib
"""The README's first commands: the number of packages that it says the test
command installs is the number that tools/setup.sh installs for it, and the
demo makes an entry that starts, and says what it ran."""

import os
import re
import subprocess
import unittest

import harness

pytestmark = harness.native_only

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)


class SetupList(unittest.TestCase):
    def test_the_readme_counts_the_test_commands_packages(self):
        listed = subprocess.run(["bash", os.path.join(ROOT, "tools", "setup.sh"), "test", "--list"],
                                capture_output=True, text=True, check=True, timeout=60).stdout
        packages = listed.split()
        self.assertEqual(len(packages), len(set(packages)), "a package is named twice")
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            readme = " ".join(f.read().split())
        said = re.search(r"The test command installs (\d+) Debian packages", readme)
        self.assertIsNotNone(said, "the README no longer says how many packages it installs")
        self.assertEqual(int(said.group(1)), len(packages))


class Demo(unittest.TestCase):
    def test_the_demo_makes_an_entry_that_starts_and_says_what_it_ran(self):
        # The demo's group of tools/setup.sh, present: the demo installs nothing.
        harness.require("cmake", "ninja", "g++", "file", "gio")
        done = subprocess.run(["bash", os.path.join(ROOT, "tools", "demo.sh")], capture_output=True,
                              text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        out = done.stdout
        setup = re.search(r"^In (/.+/setup):$", out, re.M).group(1)
        desktop = re.search(r"^The desktop \((/.+)\) now holds:$", out, re.M).group(1)
        self.assertIn("\n$ pinlink 'app/tool;Tool.lnk'\n", out)
        said = re.search(r'^  \(it runs: shortcut /A:C /T:"([^"]*)" /F:"([^"]*)", our tool on PATH\)$',
                         out, re.M)
        self.assertIsNotNone(said, out)
        target, name = said.groups()
        # What the line names is what the tool made: the entry beside the
        # name, for that target, in its folder.
        self.assertEqual((target, name), (setup + "/app/tool", desktop + "/Tool.lnk"))
        entry = out.split("--- Tool.desktop\n", 1)[1].split("\n\n", 1)[0]
        self.assertIn('\nExec="%s"\n' % target, entry + "\n")
        self.assertIn("\nPath=%s/app\n" % setup, entry + "\n")
        # gio started the entry, and the program's own line follows.
        self.assertTrue(out.endswith("$ gio launch Tool.desktop\nhello from the tool\n"), out)


if __name__ == "__main__":
    unittest.main()
