# SPDX-License-Identifier: Zlib
"""pinlink end to end: the built program run in a scratch directory with a
scratch HOME, with a stand-in "shortcut" tool that it finds by its bare name.

The stand-in appends one record per run to shortcut.calls in its current
directory: the start-up flags, the show-window value and the length of its
command line, each on a line of its own, then the command line's bytes.

Under Wine, paths that users have are also run with our own "shortcut" tool:
the Shell Link must land on the desktop and lead to exactly the target.
"""

import getpass
import os
import stat
import subprocess
import time
import uuid

import commandline
import harness
import test_frame


def stand_in_dir():
    return os.path.dirname(harness.program("stand-in"))


def desktop_path(scratch):
    """The desktop folder's path as pinlink finds it."""
    if harness.WINE:
        return "C:\\users\\%s\\Desktop" % getpass.getuser()
    return harness.system_path(scratch.desktop)


def tool_line(directory, target, desktop, name):
    """The command line the tool must receive, or None when nothing may start."""
    return commandline.tool_line(directory, target, desktop, name, harness.WINE)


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

    def places(self):
        """The current directory and the desktop, as pinlink sees them."""
        return (harness.system_path(self.scratch.work).encode(),
                desktop_path(self.scratch).encode())

    def test_the_tail_is_cut_from_pinlinks_own_command_line(self):
        # The frame's table of whole command lines, through the real program:
        # the tool is given what the tail cut from the line asks for.
        for line, tail in test_frame.TAIL_CASES:
            with self.subTest(line=line):
                self.assertEqual(self.pinlink(line=line), 0)
                if b";" in tail:
                    target, _, name = tail.partition(b";")
                    expected = [tool_line(self.places()[0], target, self.places()[1], name)]
                else:
                    expected = []
                self.assertEqual([c[2] for c in self.calls()], expected)

    def test_the_tool_gets_each_request_as_one_command_line(self):
        # The composition table; the tool receives exactly the line it gives.
        cwd, desktop = self.places()
        for case in commandline.for_e2e(commandline.compositions(), harness.WINE):
            with self.subTest(case.what):
                self.assertEqual(self.pinlink(case.tail), 0)
                line = commandline.command(case, cwd, desktop, harness.WINE)
                self.assertEqual(self.calls(), [] if line is None else [(1, 6, line)])

    def test_the_whole_command_reaches_the_tool_up_to_the_systems_limit(self):
        cwd, desktop = self.places()
        for case in commandline.for_e2e(commandline.lengths(), harness.WINE):
            with self.subTest(case.what):
                tail = commandline.length_tail(case, cwd, desktop)
                self.assertEqual(self.pinlink(tail), 0)
                target, _, name = tail.partition(b";")
                line = tool_line(cwd, target, desktop, name)
                if case.started:
                    self.assertEqual(len(line), case.length)
                    self.assertEqual(self.calls(), [(1, 6, line)])
                else:
                    self.assertEqual(self.calls(), [])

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


# Shell Links are made by the Windows side.
@harness.wine_only
class PathsUsersHave(harness.Case):
    """pinlink with our "shortcut" tool, the link read back through the shell's
    own link object (the resolve fixture) and, where its text is ASCII, through
    lnkinfo (which shows characters beyond the Basic Multilingual Plane
    wrongly and knows no UTF-8 for the link's ANSI fields)."""

    def make_file(self, folder, relative):
        path = os.path.join(folder, *relative.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"#!/bin/sh\n")

    def shortcut(self, folder, target, name):
        """Runs pinlink in folder for target;name with our tool; returns the
        target path and the working folder of the Shell Link on the desktop
        as the shell's link object reads them, and the link's own path."""
        link = os.path.join(self.scratch.desktop, name)
        self.addCleanup(lambda: os.path.exists(link) and os.remove(link))
        tools = os.path.dirname(harness.program("shortcut"))
        request = (target + ";" + name).encode()
        self.assertEqual(harness.run("pinlink", request, cwd=folder, scratch=self.scratch,
                                     path_dirs=[tools]), 0)
        self.assertTrue(os.path.exists(link), "no %s on the desktop" % name)
        found = harness.read_link(link, self.scratch)
        return found["resolved"], found["folder"], link

    def test_a_long_directory_and_a_target_of_250_characters(self):
        # The old 256-byte cut lost this shortcut entirely; now the whole
        # command reaches the tool.
        folder = self.scratch.work
        while len(harness.system_path(folder)) < 200:
            folder = os.path.join(folder, "f" * min(40, 200 - len(harness.system_path(folder))))
        os.makedirs(folder, exist_ok=True)
        base = harness.system_path(folder) + "\\app\\"
        target = "app\\" + "t" * (250 - len(base) - 4) + ".exe"
        self.make_file(folder, target)
        expected = harness.system_path(folder) + "\\" + target
        self.assertEqual(len(expected), 250)
        name = "e2e-%s-long.lnk" % uuid.uuid4().hex[:8]
        resolved, working, link = self.shortcut(folder, target, name)
        self.assertEqual(resolved, expected)
        self.assertEqual(working, harness.system_path(folder) + "\\app")
        harness.require("lnkinfo")
        info = subprocess.run(["lnkinfo", link], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60, check=True).stdout.decode()
        self.assertIn("\tLocal path\t\t\t: %s\n" % expected, info)

    def test_japanese_cyrillic_and_an_emoji(self):
        # Under the UTF-8 code page every path survives the round trip from
        # the current directory through pinlink to the tool, which must read
        # its command line in UTF-8 too.
        if b">UTF-8</activeCodePage>" not in harness.read(harness.program("shortcut")):
            self.skipTest("the shortcut tool's manifest does not declare UTF-8: it cannot "
                          "take these paths")
        folder = os.path.join(self.scratch.work, "日本 Кириллица 😀")
        os.makedirs(folder)
        target = "Программы 😀\\ツール.exe"
        self.make_file(folder, target)
        name = "e2e-%s Ярлык 日本 😀.lnk" % uuid.uuid4().hex[:8]
        resolved, working, _ = self.shortcut(folder, target, name)
        self.assertEqual(resolved, harness.system_path(folder) + "\\" + target)
        self.assertEqual(working, harness.system_path(folder) + "\\Программы 😀")
