# SPDX-License-Identifier: Zlib
"""kovra and pinlink natively at the edges of the system: two kovra runs at
once never leave an empty marker (one of them writes it, or each in turn), and
a file-size limit of 0 makes a failed write, not a death by SIGXFSZ: both
programs end with exit code 0."""

import os
import subprocess
import unittest

import harness
import test_package
import test_pinlink

pytestmark = harness.native_only

NAME = "kovra.flg"
MARKER = b"kovra\r\n"
PAIRS = 1000
# ThreadSanitizer's runtime writes a file of its own before the program starts,
# and a size limit ends it there.
SIZE_LIMIT_WORKS = "thread" not in (test_package.cache_value("SANITIZE") or "")


class Limits(harness.Case):
    def test_two_runs_at_once_never_leave_an_empty_marker(self):
        marker = self.scratch.path(NAME)
        kovra = harness.program("kovra")
        for pair in range(PAIRS):
            # Half the pairs race to make the file, half meet it there.
            if pair % 2 == 0 and os.path.exists(marker):
                os.remove(marker)
            runs = [subprocess.Popen([kovra], cwd=self.scratch.work) for _ in range(2)]
            codes = [run.wait(timeout=60) for run in runs]
            self.assertEqual(codes, [0, 0])
            self.assertEqual(harness.read(marker), MARKER, "pair %d" % pair)

    def run_limited(self, argv, env=None):
        """Runs argv under a file-size limit of 0; returns its exit status as
        subprocess gives it (negative for a signal)."""
        return subprocess.run(["sh", "-c", 'ulimit -f 0 && exec "$@"', "sh"] + argv,
                              cwd=self.scratch.work, env=env, timeout=60).returncode

    @unittest.skipUnless(SIZE_LIMIT_WORKS, "the sanitizer's runtime writes a file at its start")
    def test_a_file_size_limit_fails_the_write_and_kovra_ends_with_0(self):
        marker = self.scratch.path(NAME)
        for existing in (False, True):
            with self.subTest(existing=existing):
                if existing:
                    with open(marker, "wb") as f:
                        f.write(MARKER)
                self.assertEqual(self.run_limited([harness.program("kovra")]), 0)
                # The write failed: the file holds nothing it should not.
                self.assertEqual(harness.read(marker), b"")

    @unittest.skipUnless(SIZE_LIMIT_WORKS, "the sanitizer's runtime writes a file at its start")
    def test_a_file_size_limit_leaves_pinlink_its_exit_code_0(self):
        env = harness.environment(self.scratch, [test_pinlink.stand_in_dir()])
        self.assertEqual(self.run_limited([harness.program("pinlink"), "app;Tool.lnk"], env), 0)
        # The tool was started: the limit did not end pinlink before its child.
        self.assertTrue(os.path.exists(self.scratch.path("shortcut.calls")))


if __name__ == "__main__":
    unittest.main()
