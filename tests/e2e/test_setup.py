# SPDX-License-Identifier: Zlib
"""The number of packages that the README says the test command installs is
the number that tools/setup.sh installs for it."""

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


if __name__ == "__main__":
    unittest.main()
