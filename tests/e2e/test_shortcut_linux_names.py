# SPDX-License-Identifier: Zlib
"""Linux names in the tool's entries natively: a backslash and a quotation
mark are ordinary characters of a folder's or the desktop's name, and a
program that is installed after its shortcut gets an application entry.
Each entry passes desktop-file-validate, and GLib reads it (GKeyFile,
g_shell_parse_argv) to exactly the program and its folder, and starts it
there.
"""

import json
import os
import subprocess
import time
import unittest

import harness
from shortcut_tool import GLIB_PYTHON, GLIB_READER, ICON, RECORDER, run_tool

pytestmark = harness.native_only


def quoted(value):
    """A value in quotation marks by the Windows command-line rules: each
    quotation mark as \", the backslashes before it and before the closing
    one doubled, any other backslash as it is."""
    out, backslashes = b'"', 0
    for c in value:
        if c == 0x5C:
            backslashes += 1
            continue
        if c == 0x22:
            out += b"\\" * (2 * backslashes) + b'\\"'
        else:
            out += b"\\" * backslashes + bytes([c])
        backslashes = 0
    return out + b"\\" * (2 * backslashes) + b'"'


class LinuxNames(harness.Case):
    def setUp(self):
        super().setUp()
        harness.require("desktop-file-validate", "python3-gi")

    def make_program(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(RECORDER)
        os.chmod(path, 0o755)

    def read_back(self, entry, program):
        """Checks the entry with the validator and GLib: the program and its
        folder exactly, and a start of it in that folder."""
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, b""), entry)
        record = os.path.join(self.scratch.root, "record-%d" % len(os.listdir(self.scratch.root)))
        done = subprocess.run([GLIB_PYTHON, GLIB_READER], capture_output=True, timeout=120,
                              input=json.dumps([{"entry": entry, "record": record}]).encode())
        self.assertEqual(done.returncode, 0, done.stderr)
        result = json.loads(done.stdout)[0]
        self.assertEqual(result["type"], "Application")
        # The words of Exec= before GLib's field codes, which turn %% into %.
        self.assertEqual([w.replace("%%", "%") for w in result["argv"]][-1], program)
        self.assertEqual(result["folder"], os.path.dirname(program))
        self.assertTrue(result["loaded"] and result["launched"], result)
        deadline = time.monotonic() + 60
        while not (os.path.exists(record) and harness.read(record).count(b"\n") >= 2):
            self.assertLess(time.monotonic(), deadline, "the program never ran")
            time.sleep(0.02)
        self.assertEqual(harness.read(record).decode().split("\n")[:2],
                         [program, os.path.dirname(program)])
        self.assertIn("\nIcon=%s\n" % ICON, harness.read(entry).decode())

    def test_backslashes_and_quotation_marks_are_parts_of_names(self):
        cases = [("back\\slash", "Desktop"), ('say "hi"', "Desktop"),
                 ('\\"both\\" 100%', "Desktop"), ("plain", 'my "desk"\\top')]
        for folder, desktop in cases:
            with self.subTest(folder=folder, desktop=desktop):
                program = self.scratch.path(folder, "run")
                self.make_program(program)
                desktop = os.path.join(self.scratch.home, desktop)
                os.makedirs(desktop, exist_ok=True)
                code, lines, _ = run_tool(["/A:C", "/T:" + program, "/F:" + desktop + "/Tool.lnk"],
                                          self.scratch.work)
                self.assertEqual((code, lines), (0, []))
                entry = os.path.join(desktop, "Tool.desktop")
                self.assertEqual(os.listdir(desktop), ["Tool.desktop"])
                self.read_back(entry, program)
                self.assertEqual(run_tool(["/A:D", "/T:" + program, "/F:" + entry],
                                          self.scratch.work)[0], 0)
                self.assertEqual(os.listdir(desktop), [])

    def test_a_command_line_passes_a_quotation_mark_by_the_windows_rules(self):
        # \" in a quoted value is a quotation mark, and backslashes before it
        # are doubled, as pinlink writes the tool's command line.
        program = self.scratch.path('a "b\\', "run")
        self.make_program(program)
        desktop = self.scratch.desktop
        line = b"shortcut /A:C /T:%s /F:%s" % (quoted(program.encode()),
                                                quoted(desktop.encode() + b"/Tool.lnk"))
        self.assertEqual(harness.run("shortcut", line=line, cwd=self.scratch.work,
                                     scratch=self.scratch), 0)
        self.read_back(os.path.join(desktop, "Tool.desktop"), program)

    def test_a_program_installed_after_its_shortcut(self):
        program = self.scratch.path("later", "run")
        entry = os.path.join(self.scratch.desktop, "Later.desktop")
        code, lines, _ = run_tool(["/A:C", "/T:" + program, "/F:" + entry], self.scratch.work)
        self.assertEqual((code, lines), (0, []))
        self.make_program(program)
        self.read_back(entry, program)


if __name__ == "__main__":
    unittest.main()
