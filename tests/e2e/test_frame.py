"""The process frame end to end: the command tail cut from the real command
line, the show state, the exit step and the exit code, through a probe program."""

import os

import harness

Q, B, T = b'"', b" ", b"\t"

# Whole command lines and the tail the frame must cut from each.
TAIL_CASES = [
    (Q + b"C:\\Program Files\\Tools\\pinlink.exe" + Q + B + b"x;y", b"x;y"),
    (b"pinlink" + B * 3 + b"x;y" + B * 2, b"x;y" + B * 2),
    (b"pinlink", b""),
    (b"pinlink" + B * 2, b""),
    (Q + b"pinlink" + Q, b""),
    (Q + b"pinlink" + Q + b"x;y", b"x;y"),
    (Q + Q + B + b"x", b"x"),
    (B * 2 + b"pinlink" + B + b"x;y", b"pinlink" + B + b"x;y"),
    (T + b"pinlink" + B + b"x;y", b"x;y"),
    (b"pinlink" + T + b"x;y", T + b"x;y"),
    (Q + b"pinlink" + Q + T + b"x;y", T + b"x;y"),
    (b"pin" + Q + b"link" + B + b"x" + Q + B + b"y", b"x" + Q + B + b"y"),
    (Q + b"C:\\Tools\\pinlink.exe" + B + b"x;y", b""),
    (b"probe " + bytes(range(0x21, 0x100)), bytes(range(0x21, 0x100))),
]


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
