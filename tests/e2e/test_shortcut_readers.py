# SPDX-License-Identifier: Zlib
"""What readers that no one here wrote make of the tool's shortcuts: natively
desktop-file-validate and GLib, which loads each desktop entry and starts its
program; under Wine lnkinfo and the shell's own link object. One table of
awkward paths and names for both.
"""

import json
import os
import re
import stat
import subprocess
import time
import unittest

import harness
from shortcut_tool import (AWKWARD, GLIB_PYTHON, GLIB_READER, RECORDER, run_tool, shortcut_name,
                           tree)


# Desktop entries are the Linux side.
@harness.native_only
class ReadersTakeEveryEntry(harness.Case):
    """Every entry the tool writes is checked by readers that no one here
    wrote: desktop-file-validate, and GLib, which loads the entry and starts
    its program; or the request is refused."""

    def setUp(self):
        super().setUp()
        harness.require("desktop-file-validate", "python3-gi")

    def make(self, path, content, mode):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)

    def request(self, target, name):
        """Runs the tool for the target and the shortcut name on the desktop;
        returns the entry's path."""
        desktop = self.scratch.desktop
        code, lines, _ = run_tool(["/A:C", "/T:" + target,
                                   "/F:" + desktop + "/" + name + ".lnk"], self.scratch.work)
        self.assertEqual((code, lines), (0, []), name)
        return os.path.join(desktop, name + ".desktop")

    def validate(self, entry):
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout + done.stderr, b"", entry)

    def glib(self, entries):
        requests = [{"entry": e, "record": e + ".record"} for e in entries]
        done = subprocess.run([GLIB_PYTHON, GLIB_READER], input=json.dumps(requests).encode(),
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def recorded(self, record):
        """The two lines the recorder wrote, once it has written them."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(record):
                lines = harness.read(record).decode().split("\n")
                if len(lines) >= 3:
                    return lines[:2]
            time.sleep(0.02)
        self.fail("the program of %s never ran" % record)

    def test_readers_load_and_start_every_entry_as_written(self):
        cases = []
        for text in AWKWARD:
            folder = os.path.join(self.scratch.work, "in " + text)
            program = os.path.join(folder, "run " + os.path.basename(folder))
            notes = os.path.join(folder, "notes " + os.path.basename(folder) + ".txt")
            self.make(program, RECORDER, 0o755)
            self.make(notes, b"notes\n", 0o644)
            name = shortcut_name(text)
            cases.append((text, "Application", program, name))
            cases.append((text, "Link", notes, name + " notes"))
        entries = [self.request(target, name) for _, _, target, name in cases]
        for entry in entries:
            self.validate(entry)
        # The records go beside the entries, so the entries' folder is
        # checked before GLib runs anything.
        self.assertEqual(sorted(os.listdir(self.scratch.desktop)),
                         sorted(os.path.basename(e) for e in entries))
        results = self.glib(entries)
        for (text, kind, target, name), entry, result in zip(cases, entries, results):
            with self.subTest(text=text, kind=kind):
                self.assertEqual(result["type"], kind)
                self.assertEqual(result["name"], name)
                if kind == "Link":
                    self.assertEqual(result["path"], target)
                    continue
                self.assertTrue(result["loaded"], "GLib does not load " + entry)
                self.assertTrue(result["launched"])
                self.assertEqual(self.recorded(entry + ".record"),
                                 [target, os.path.dirname(target)])

    def test_texts_that_entries_cannot_carry_are_refused(self):
        program = os.path.join(self.scratch.work, "run")
        self.make(program, RECORDER, 0o755)
        odd = os.path.join(self.scratch.work, "line\nend").encode()
        self.make(odd.decode(), RECORDER, 0o755)
        latin = os.path.join(self.scratch.work, "caf").encode() + b"\xe9"
        self.make(latin, RECORDER, 0o755)
        desktop = self.scratch.desktop.encode()
        cases = [
            (program.encode(), b"tab\there", 2, "holds a character Windows forbids"),
            (program.encode(), b"bell\x07", 2, "holds a character Windows forbids"),
            (program.encode(), b"del\x7f", 2, "not UTF-8 without control characters"),
            (program.encode(), b"c1 \xc2\x85", 2, "not UTF-8 without control characters"),
            (program.encode(), b"latin \xe9", 2, "not UTF-8 without control characters"),
            (program.encode(), b"overlong \xc0\xaf", 2, "not UTF-8 without control characters"),
            (odd, b"Tool", 2, "not UTF-8 without control characters"),
            (latin, b"Tool", 2, "not UTF-8 without control characters"),
        ]
        before = tree(self.scratch.root)
        for target, name, code, words in cases:
            with self.subTest(target=target, name=name):
                exit_code, lines, _ = run_tool(
                    [b"/A:C", b"/T:" + target, b"/F:" + desktop + b"/" + name + b".lnk"],
                    self.scratch.work)
                self.assertEqual(exit_code, code, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(words, lines[0])
                self.assertEqual(tree(self.scratch.root), before)

    def test_every_name_the_file_system_allows(self):
        # The entry's name may take all 255 bytes; one byte more is the file
        # system's refusal, reported.
        program = os.path.join(self.scratch.work, "run")
        self.make(program, RECORDER, 0o755)
        longest = "n" * (255 - len(".desktop"))
        entry = self.request(program, longest)
        self.validate(entry)
        self.assertTrue(self.glib([entry])[0]["loaded"])
        os.remove(entry)
        code, lines, _ = run_tool(["/A:C", "/T:" + program,
                                   "/F:" + self.scratch.desktop + "/n" + longest + ".lnk"],
                                  self.scratch.work)
        self.assertEqual(code, 2)
        self.assertIn("File name too long", lines[0])
        self.assertEqual(os.listdir(self.scratch.desktop), [])

    def test_every_ending_gives_an_entry_the_readers_take(self):
        # The validator takes only a lower-case ".desktop"; any other ending
        # gets one appended, and the name shown keeps it.
        program = os.path.join(self.scratch.work, "run")
        self.make(program, RECORDER, 0o755)
        cases = [("Tool.DESKTOP", "Tool.DESKTOP.desktop", "Tool.DESKTOP"),
                 ("Mine.desktop", "Mine.desktop", "Mine"),
                 ("Old.LNK", "Old.desktop", "Old"),
                 ("v1.2 Tool", "v1.2 Tool.desktop", "v1.2 Tool"),
                 (".hidden.lnk", ".hidden.desktop", ".hidden")]
        entries = []
        for name, file, _ in cases:
            code, lines, _ = run_tool(["/A:C", "/T:" + program,
                                       "/F:" + self.scratch.desktop + "/" + name],
                                      self.scratch.work)
            self.assertEqual((code, lines), (0, []), name)
            entries.append(os.path.join(self.scratch.desktop, file))
            self.validate(entries[-1])
        for (name, _, shown), result in zip(cases, self.glib(entries)):
            with self.subTest(name=name):
                self.assertTrue(result["loaded"])
                self.assertEqual(result["name"], shown)

    def test_the_mode_follows_the_umask_with_the_owner_execute_bit(self):
        program = os.path.join(self.scratch.work, "run")
        self.make(program, RECORDER, 0o755)
        entry = os.path.join(self.scratch.desktop, "Tool.desktop")
        for umask, mode in [(0o022, 0o744), (0o077, 0o700), (0o002, 0o764), (0o777, 0o100)]:
            with self.subTest(umask=oct(umask)):
                code, lines, _ = run_tool(["/A:C", "/T:" + program,
                                           "/F:" + self.scratch.desktop + "/Tool.lnk"],
                                          self.scratch.work, umask=umask)
                self.assertEqual((code, lines), (0, []))
                self.assertEqual(stat.S_IMODE(os.stat(entry).st_mode), mode)


def lnkinfo_paths(link):
    """The local path and the working folder that lnkinfo reads from a link.
    lnkinfo takes the local path's bytes for Windows-1252; the tool writes them
    in its ANSI code page, UTF-8, so they are turned back into bytes first."""
    harness.require("lnkinfo")
    done = subprocess.run(["lnkinfo", link], capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    found = {}
    for line in done.stdout.decode("utf-8", errors="replace").splitlines():
        key, _, value = line.partition(": ")
        found.setdefault(key.strip(" \t:"), value)
    local = found.get("Local path", "")
    try:
        local = local.encode("cp1252").decode("utf-8")
    except UnicodeError:
        pass
    return local, found.get("Working directory")


# Shell Links are made by the Windows side.
@harness.wine_only
class ReadersTakeEveryLink(harness.Case):
    """The .lnk the tool writes for a table of targets, read back by lnkinfo
    and loaded by the shell's own link object."""

    def test_lnkinfo_and_the_shell_read_every_link_as_written(self):
        harness.require("lnkinfo")
        links = os.path.join(self.scratch.root, "links")
        os.makedirs(links)
        cases = []
        # Windows names hold none of * ? < > | and lose blanks at their end.
        for text in [re.sub(r'[*?<>|]', "_", t) for t in AWKWARD] + ["missing"]:
            folder = os.path.join(self.scratch.work, "in " + text.replace("\\", "/"))
            target = os.path.join(folder, "run " + os.path.basename(folder) + ".exe")
            os.makedirs(folder, exist_ok=True)
            if text != "missing":
                open(target, "wb").close()
            cases.append((text, target, text.replace("\\", " ").rstrip(" ")))
        for text, target, name in cases:
            with self.subTest(text=text):
                code, lines, _ = run_tool(
                    ["/A:C", "/T:" + harness.system_path(target),
                     "/F:" + harness.system_path(os.path.join(links, name))], self.scratch.work)
                self.assertEqual((code, lines), (0, []))
                link = os.path.join(links, name + ".lnk")
                self.assertTrue(os.path.exists(link), "no " + link)
                windows_target = harness.system_path(target)
                windows_folder = harness.system_path(os.path.dirname(target))
                local, working = lnkinfo_paths(link)
                self.assertEqual(local, windows_target)
                self.assertEqual(working, windows_folder)
                found = harness.read_link(link, self.scratch)
                # The item list names the target in UTF-16, and the stored
                # path is in the writer's ANSI code page, UTF-8, which the
                # reader shares by its manifest.
                self.assertEqual(found["items"].lower(), windows_target.lower())
                self.assertEqual(found["stored"], windows_target)
                self.assertEqual(found["folder"], windows_folder)
        self.assertEqual(sorted(n for n in os.listdir(links) if n.endswith(".lnk")),
                         sorted(name + ".lnk" for _, _, name in cases))

if __name__ == "__main__":
    unittest.main()
