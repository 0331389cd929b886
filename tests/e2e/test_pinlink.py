"""pinlink end to end: the built program run in a scratch directory with a
scratch HOME, with a stand-in "shortcut" tool that it finds by its bare name.

The stand-in appends one record per run to shortcut.calls in its current
directory: the start-up flags, the show-window value and the length of its
command line, each on a line of its own, then the command line's bytes.
"""

import getpass
import os
import stat
import time

import harness
import test_frame

HEAD = b'shortcut /A:C /T:"'
CAPACITY = 256

# Requests and the target and shortcut name that the tool must be given.
REQUESTS = [
    (b"app\\tool.exe;Tool.lnk", b"app\\tool.exe", b"Tool.lnk"),
    (b";", b"", b""),
    (b";Tool.lnk", b"", b"Tool.lnk"),
    (b"app\\tool.exe;", b"app\\tool.exe", b""),
    (b"a;b;c", b"a", b"b;c"),
    (b"a ; b ", b"a ", b" b "),
    (b'"app\\tool.exe;Tool.lnk"', b'"app\\tool.exe', b'Tool.lnk"'),
    (b"C:\\app\\tool.exe;Tool.lnk", b"C:\\app\\tool.exe", b"Tool.lnk"),
    (b"\x80\xe9\xff;\xe4.lnk", b"\x80\xe9\xff", b"\xe4.lnk"),
    (b"t" * 300 + b";Tool.lnk", b"t" * 300, b"Tool.lnk"),
]


def stand_in_dir():
    return os.path.dirname(harness.program("stand-in"))


def desktop_path(scratch):
    """The desktop folder's path as pinlink finds it."""
    if harness.WINE:
        return "C:\\users\\%s\\Desktop" % getpass.getuser()
    return harness.system_path(scratch.desktop)


def tool_line(directory, target, desktop, name):
    """The command line the tool must receive: the twelve pieces, cut to 256 bytes."""
    line = (HEAD + directory + b"\\" + target + b'" /F:"' + desktop + b"\\" + name + b'"')
    return line[:CAPACITY]


def parse_calls(data):
    """The records of shortcut.calls as (flags, show, command line) tuples."""
    records = []
    while data:
        flags, show, length, rest = data.split(b"\n", 3)
        records.append((int(flags), int(show), rest[: int(length)]))
        data = rest[int(length):]
    return records


class Pinlink(harness.Case):
    def pinlink(self, tail=b"", path_dirs=None, **kw):
        if path_dirs is None:
            path_dirs = [stand_in_dir()]
        return harness.run("pinlink", tail, cwd=self.scratch.work, scratch=self.scratch,
                           path_dirs=path_dirs, **kw)

    def calls(self):
        path = self.scratch.path("shortcut.calls")
        if not os.path.exists(path):
            return []
        records = parse_calls(harness.read(path))
        os.remove(path)
        return records

    def expected(self, target, name):
        directory = harness.system_path(self.scratch.work).encode()
        return tool_line(directory, target, desktop_path(self.scratch).encode(), name)

    def test_the_tail_is_cut_from_pinlinks_own_command_line(self):
        # The frame's table of whole command lines, through the real program:
        # what the tool is given shows where the frame cut the tail.
        for line, tail in test_frame.TAIL_CASES:
            with self.subTest(line=line):
                self.assertEqual(self.pinlink(line=line), 0)
                if b";" in tail:
                    target, _, name = tail.partition(b";")
                    self.assertEqual([c[2] for c in self.calls()], [self.expected(target, name)])
                else:
                    self.assertEqual(self.calls(), [])

    def test_the_tool_gets_each_request_as_one_command_line(self):
        for tail, target, name in REQUESTS:
            with self.subTest(tail=tail):
                self.assertEqual(self.pinlink(tail), 0)
                self.assertEqual(self.calls(), [(1, 6, self.expected(target, name))])

    def test_a_long_command_reaches_the_tool_cut_to_256_bytes(self):
        self.assertEqual(self.pinlink(b"t" * 300 + b";Tool.lnk"), 0)
        line = self.calls()[0][2]
        self.assertEqual(len(line), CAPACITY)
        self.assertTrue(line.endswith(b"t"), "the cut falls inside the target")

    def test_the_tool_starts_minimised_whatever_pinlink_was_started_with(self):
        for show in [None, 0, 3, 10]:
            with self.subTest(show=show):
                self.assertEqual(self.pinlink(b"a;b", show=show), 0)
                flags, shown, _ = self.calls()[0]
                self.assertEqual((flags, shown), (1, 6))

    def test_a_request_without_separator_starts_nothing(self):
        for line in [b"pinlink", b"pinlink ", b"pinlink app\\tool.exe Tool.lnk"]:
            with self.subTest(line=line):
                self.assertEqual(self.pinlink(line=line), 0)
                self.assertEqual(self.calls(), [])

    def test_no_tool_to_start_still_ends_with_0(self):
        # A directory on the search path whose "shortcut" is no program: the
        # start fails, and nothing is waited for.
        bogus = os.path.join(self.scratch.root, "bogus")
        os.makedirs(bogus)
        name = os.path.join(bogus, "shortcut.exe" if harness.WINE else "shortcut")
        with open(name, "wb") as f:
            f.write(b"this is no program\n")
        os.chmod(name, stat.S_IRWXU)
        for what, path_dirs in [("no tool anywhere", []), ("no program", [bogus])]:
            with self.subTest(what):
                self.assertEqual(self.pinlink(b"a;b", path_dirs=path_dirs), 0)
                self.assertEqual(self.calls(), [])

    def test_a_tool_that_crashes_still_ends_with_0(self):
        open(self.scratch.path("shortcut.crash"), "wb").close()
        self.assertEqual(self.pinlink(b"a;b"), 0)
        self.assertEqual(len(self.calls()), 1)

    def test_pinlink_waits_while_the_tool_runs(self):
        # The stand-in keeps running while shortcut.hold stands, as a tool that
        # never ends would. pinlink must still be waiting when the test's bound
        # is up, and end once the tool has ended.
        hold = self.scratch.path("shortcut.hold")
        open(hold, "wb").close()
        proc, result = harness.start("pinlink", b"a;b", cwd=self.scratch.work,
                                     scratch=self.scratch, path_dirs=[stand_in_dir()])
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(self.scratch.path("shortcut.calls")):
                self.assertLess(time.monotonic(), deadline, "the tool was not started")
                self.assertIsNone(proc.poll(), "pinlink ended before the tool ran")
                time.sleep(0.02)
            time.sleep(1.5)
            self.assertIsNone(proc.poll(), "pinlink ended while the tool was running")
            self.assertFalse(os.path.exists(result))
        finally:
            os.remove(hold)
        proc.wait(timeout=60)
        self.assertEqual(harness.exit_code(result), 0)
        self.assertEqual(len(self.calls()), 1)
