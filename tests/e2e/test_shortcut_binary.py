# SPDX-License-Identifier: Zlib
"""The native tool as a file: built like the programs, on the C library alone
(no C++ runtime, linked or loaded), and small when linked dynamically."""

import os
import re
import subprocess
import tempfile
import unittest

import harness

# The budget of the dynamically linked tool, stripped.
BUDGET = 64 * 1024


def cache(name):
    """A variable of the build tree's CMake cache, "" when unset."""
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as f:
        found = re.search(r"^%s:\w+=(.*)$" % re.escape(name), f.read(), re.M)
    return found.group(1) if found else ""


@unittest.skipIf(harness.WINE, "the Windows tool is checked in test_executables")
class NativeTool(unittest.TestCase):
    def setUp(self):
        harness.require("readelf", "strip")
        self.tool = harness.program("shortcut")

    def test_no_cpp_runtime_is_linked_or_loaded(self):
        if cache("SANITIZE"):
            self.skipTest("the sanitizers' checks of C++ code call the C++ ABI library")
        dynamic = subprocess.run(["readelf", "-d", "-W", self.tool], capture_output=True,
                                 check=True).stdout.decode()
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", dynamic)
        self.assertFalse([n for n in needed if "stdc++" in n or "gcc_s" in n], needed)
        # Every symbol it takes from outside is the C library's, but for the
        # weak hooks that the start files name and nothing defines.
        symbols = subprocess.run(["readelf", "--dyn-syms", "-W", self.tool], capture_output=True,
                                 check=True).stdout.decode()
        taken = [fields[4:8:3] for fields in (line.split() for line in symbols.splitlines())
                 if len(fields) >= 8 and fields[6] == "UND"]
        foreign = [name for bind, name in taken if "@GLIBC_" not in name and bind != "WEAK"]
        # A statically linked tool takes nothing from outside.
        self.assertEqual(bool(taken), cache("STATIC") not in ("ON", "TRUE", "1"))
        self.assertEqual(foreign, [])
        # Nor does it carry the C++ library inside (its allocation, its
        # exception support, its std:: code): the build keeps its symbols.
        names = subprocess.run(["readelf", "-s", "-W", self.tool], capture_output=True,
                               check=True).stdout.decode()
        inside = re.findall(r"\s(_Zn[wa]m\w*|_Zd[la]Pv\w*|__cxa_(?!finalize|atexit)\w+|"
                            r"__gxx_personality\w*|_ZN?K?St\w+)", names)
        self.assertEqual(inside, [])

    def test_the_stripped_tool_is_within_its_budget(self):
        if cache("STATIC") in ("ON", "TRUE", "1") or cache("SANITIZE"):
            self.skipTest("the budget is for the plain, dynamically linked build")
        with tempfile.TemporaryDirectory() as scratch:
            stripped = os.path.join(scratch, "shortcut")
            subprocess.run(["strip", "-o", stripped, self.tool], check=True)
            size = os.stat(stripped).st_size
        self.assertLessEqual(size, BUDGET, "%d bytes stripped" % size)


if __name__ == "__main__":
    unittest.main()
