# SPDX-License-Identifier: Zlib
"""The native tool as a file: built like the programs, on the C library alone
(no C++ runtime, linked or loaded), and small when linked dynamically."""

import os
import re
import subprocess
import tempfile
import unittest

import harness

pytestmark = harness.native_only

# The budget of the dynamically linked tool, stripped.
BUDGET = 64 * 1024


class NativeTool(unittest.TestCase):
    def setUp(self):
        harness.require("readelf", "strip")
        self.tool = harness.program("shortcut")

    # The sanitizers' checks of C++ code call the C++ ABI library.
    @harness.build_only(SANITIZE=False)
    def test_no_cpp_runtime_is_linked_or_loaded(self):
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
        self.assertEqual(bool(taken), not harness.option("STATIC"))
        self.assertEqual(foreign, [])
        # Nor does it carry the C++ library inside (its allocation, its
        # exception support, its std:: code): the build keeps its symbols.
        names = subprocess.run(["readelf", "-s", "-W", self.tool], capture_output=True,
                               check=True).stdout.decode()
        inside = re.findall(r"\s(_Zn[wa]m\w*|_Zd[la]Pv\w*|__cxa_(?!finalize|atexit)\w+|"
                            r"__gxx_personality\w*|_ZN?K?St\w+)", names)
        self.assertEqual(inside, [])

    # The budget is for the plain, dynamically linked build.
    @harness.build_only(STATIC=False, SANITIZE=False)
    def test_the_stripped_tool_is_within_its_budget(self):
        with tempfile.TemporaryDirectory() as scratch:
            stripped = os.path.join(scratch, "shortcut")
            subprocess.run(["strip", "-o", stripped, self.tool], check=True)
            size = os.stat(stripped).st_size
        self.assertLessEqual(size, BUDGET, "%d bytes stripped" % size)


if __name__ == "__main__":
    unittest.main()
