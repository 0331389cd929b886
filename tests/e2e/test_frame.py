# SPDX-License-Identifier: Zlib
"""The process frame end to end: the command tail cut from the real command
line, the show state, the exit step and the exit code, through a probe program."""

import os

import commandline
import harness

# Whole command lines and the tail the frame must cut from each, from the one
# table of command-line cases (tests/cases/commandline.tsv).
TAIL_CASES = [(c.line, c.tail) for c in commandline.for_e2e(commandline.tails(), harness.WINE)]


class Frame(harness.Case):
    def probe(self, **kw):
        code = harness.run("probe", cwd=self.scratch.work, scratch=self.scratch, **kw)
        self.assertEqual(code, 0, "the exit code is 0 although WINMAIN returned 7")
        show, _, tail = harness.read(self.scratch.path("probe.out")).partition(b"\n")
        self.assertTrue(os.path.exists(self.scratch.path("probe.exit-step")))
        return int(show), tail

    def test_the_tail_is_cut_from_the_real_command_line(self):
        for line, tail in TAIL_CASES:
            with self.subTest(line=line):
                self.assertEqual(self.probe(line=line)[1], tail)

    def test_the_show_state_comes_from_the_startup_record(self):
        for show, expected in [(None, 10), (0, 0), (3, 3), (65535, 65535)]:
            with self.subTest(show=show):
                self.assertEqual(self.probe(tail=b"x", show=show)[0], expected)
