# SPDX-License-Identifier: Zlib
"""pinlink under hostile conditions: command tails of any length and any bytes,
a current directory too long for MAX_PATH or one that cannot be read, and a
"shortcut" on the search path that is no program. The helpers and the rules
they check are those of test_faults: every run ends with exit code 0 and in
bounded time, and no file changes that should not.
"""

import os
import unittest

import harness
import test_pinlink
from test_faults import LONGEST_LINE, changed, deep_directory, inside_removed_directory, run, tree


class Pinlink(harness.Case):
    def pinlink(self, tail, cwd=None, path_dirs=None, **kw):
        if path_dirs is None:
            path_dirs = [test_pinlink.stand_in_dir()]
        cwd = self.scratch.work if cwd is None else cwd
        return run(self, "pinlink", tail, cwd=cwd, path_dirs=path_dirs, **kw)

    def calls(self, cwd=None):
        path = os.path.join(cwd or self.scratch.work, "shortcut.calls")
        if not os.path.exists(path):
            return []
        records = test_pinlink.parse_calls(harness.read(path))
        os.remove(path)
        return records

    def expected(self, directory, target, name):
        return test_pinlink.tool_line(directory, target,
                                      test_pinlink.desktop_path(self.scratch).encode(), name)

    def here(self):
        return harness.system_path(self.scratch.work).encode()

    def test_tails_of_any_length_and_any_bytes(self):
        longest = LONGEST_LINE - len(b"pinlink ")
        # The blank stands last: a leading one would be skipped with the blanks
        # behind the program name.
        printable = bytes(range(0x21, 0x7F)) + b" "
        no_separator = printable.replace(b";", b"")
        # (label, tail, target, name), or target None when nothing may start.
        # A 32 KiB tail makes a tool command past the system's limit, so it
        # starts nothing either.
        cases = [
            ("32 KiB, the name long", b"t;" + b"n" * (longest - 2), b"t", b"n" * (longest - 2)),
            ("32 KiB, the target long", b"t" * (longest - 2) + b";n", b"t" * (longest - 2), b"n"),
            ("32 KiB, no separator", b"x" * longest, None, None),
            ("every printable byte in the target", no_separator + b";n.lnk", no_separator,
             b"n.lnk"),
            ("every printable byte in the name", b"t;" + printable, b"t", printable),
        ]
        # Bytes that are no UTF-8 text do not survive the UTF-8 code page under
        # Wine; natively every byte passes unchanged.
        if not harness.WINE:
            cases += [
                ("bytes 01 to FF", bytes(range(1, 256)), bytes(range(1, 0x3B)),
                 bytes(range(0x3C, 256))),
                ("bytes FF to 01", bytes(range(255, 0, -1)), bytes(range(255, 0x3B, -1)),
                 bytes(range(0x3A, 0, -1))),
            ]
        for label, tail, target, name in cases:
            with self.subTest(label):
                before = tree(self.scratch.root)
                self.assertEqual(self.pinlink(tail), 0)
                calls = self.calls()
                self.assertEqual(changed(before, tree(self.scratch.root)), [])
                line = None if target is None else self.expected(self.here(), target, name)
                self.assertEqual(calls, [] if line is None else [(1, 6, line)])

    # Wine does not start in a directory of 259 bytes or more (it starts in C:\windows instead).
    @harness.native_only
    def test_a_current_directory_longer_than_MAX_PATH_is_read_whole(self):
        cwd = deep_directory(self.scratch.work)
        self.assertEqual(self.pinlink(b"app\\tool.exe;Tool.lnk", cwd=cwd), 0)
        # The directory is read again into a buffer of the size it needs.
        self.assertEqual(self.calls(cwd),
                         [(1, 6, self.expected(harness.system_path(cwd).encode(),
                                               b"app\\tool.exe", b"Tool.lnk"))])

    # Wine does not start in a directory that is gone.
    @harness.native_only
    def test_a_removed_current_directory_starts_nothing(self):
        # Were it started, the tool would run in the same removed directory,
        # where it can write nothing; a script on the search path would record
        # its arguments instead.
        record = os.path.join(self.scratch.root, "arguments")
        tools = os.path.join(self.scratch.root, "tools")
        os.makedirs(tools)
        script = os.path.join(tools, "shortcut")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s\n' % record)
        os.chmod(script, 0o755)
        with inside_removed_directory(self.scratch):
            before = tree(self.scratch.root)
            self.assertEqual(run(self, "pinlink", b"app\\tool.exe;Tool.lnk", cwd=None,
                                 path_dirs=[tools]), 0)
        self.assertEqual(changed(before, tree(self.scratch.root)), [])

    def test_a_shortcut_that_is_no_program(self):
        # The text file case runs in the pinlink suite; these are the other
        # ways a name on the search path can fail to be a program. The start
        # fails, nothing is waited for, nothing changes.
        exe = ".exe" if harness.WINE else ""

        def write(content, mode=0o755):
            def prepare(p):
                with open(p, "wb") as f:
                    f.write(content)
                os.chmod(p, mode)
            return prepare

        cases = [
            ("a directory", os.mkdir),
            ("an empty file", write(b"")),
            ("a cut program header", write(b"MZ\x90\x00" if harness.WINE else b"\x7fELF\x02")),
            ("a dangling link", lambda p: os.symlink(os.path.join(os.path.dirname(p), "none"), p)),
        ]
        if not harness.WINE:
            cases.append(("a file nobody may run", write(b"#!/bin/sh\n", 0o644)))
            cases.append(("a script without its interpreter", write(b"#!/nonexistent/sh\n")))
        for label, prepare in cases:
            with self.subTest(label):
                tools = os.path.join(self.scratch.root, label.replace(" ", "-"))
                os.makedirs(tools)
                prepare(os.path.join(tools, "shortcut" + exe))
                before = tree(self.scratch.root)
                self.assertEqual(self.pinlink(b"a;b", path_dirs=[tools]), 0)
                self.assertEqual(changed(before, tree(self.scratch.root)), [])


if __name__ == "__main__":
    unittest.main()
