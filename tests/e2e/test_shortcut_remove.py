# SPDX-License-Identifier: Zlib
"""Removal by our "shortcut" tool natively (/A:D): only a desktop entry that
the tool writes, to the target named, goes; anything else at the name stays
byte for byte with exit 2; a second run of a creation that changes nothing
leaves the entry as it is.
"""

import json
import os
import subprocess
import tempfile
import unittest

import harness
from shortcut_tool import AWKWARD, GLIB_PYTHON, GLIB_READER, run_tool, shortcut_name

pytestmark = harness.native_only


class Removal(harness.Case):
    def setUp(self):
        super().setUp()
        self.desktop = self.scratch.desktop
        self.program = self.scratch.path("app", "tool")
        os.makedirs(os.path.dirname(self.program))
        with open(self.program, "wb") as f:
            f.write(b"#!/bin/sh\n")
        os.chmod(self.program, 0o755)

    def tool(self, action, target, name, cwd=None):
        return run_tool(["/A:" + action, "/T:" + target, "/F:" + os.path.join(self.desktop, name)],
                        cwd or self.scratch.work)

    def state(self, path):
        """What must not change: the bytes, the inode and the time."""
        about = os.lstat(path)
        data = os.readlink(path) if os.path.islink(path) else (
            harness.read(path) if os.path.isfile(path) else None)
        return data, about.st_ino, about.st_mtime_ns, about.st_mode

    def test_an_entry_of_ours_is_removed(self):
        targets = [self.program, self.scratch.path("app", "notes.txt"),
                   self.scratch.path("not yet there")]
        open(targets[1], "wb").close()
        for text in AWKWARD:
            folder = self.scratch.path("in " + text)
            os.makedirs(folder, exist_ok=True)
            targets.append(os.path.join(folder, "run " + text))
        for i, target in enumerate(targets):
            name = "%d %s.lnk" % (i, shortcut_name(os.path.basename(target)))
            with self.subTest(target=target):
                self.assertEqual(self.tool("C", target, name), (0, [], b""))
                self.assertEqual(len(os.listdir(self.desktop)), 1)
                self.assertEqual(self.tool("D", target, name), (0, [], b""))
                self.assertEqual(os.listdir(self.desktop), [])

    def test_a_relative_target_is_taken_from_the_current_folder(self):
        self.assertEqual(self.tool("C", "app/tool", "Tool.lnk")[0], 0)
        entry = os.path.join(self.desktop, "Tool.desktop")
        code, lines, _ = self.tool("D", "app/tool", "Tool.lnk", cwd=self.scratch.root)
        self.assertEqual(code, 2)
        self.assertTrue(os.path.exists(entry))
        self.assertEqual(self.tool("D", "app/./x/../tool", "Tool", cwd=self.scratch.work)[0], 0)
        self.assertFalse(os.path.exists(entry))

    def ours(self, target, name):
        """The entry that the tool writes for the target under the name, made
        in a folder of its own."""
        spare = self.scratch.path("spare")
        os.makedirs(spare, exist_ok=True)
        self.assertEqual(run_tool(["/A:C", "/T:" + target, "/F:" + os.path.join(spare, name)],
                                  self.scratch.work)[0], 0)
        path = os.path.join(spare, name + ".desktop")
        text = harness.read(path)
        os.remove(path)
        return text

    def test_a_target_spelled_another_way_is_the_same_file(self):
        # A folder given with its trailing slash, a program reached through a
        # link to its folder, and a target that is not there, by its path.
        os.symlink(os.path.dirname(self.program), self.scratch.path("via"))
        cases = [(self.program, self.scratch.path("via", "tool")),
                 (os.path.dirname(self.program), os.path.dirname(self.program) + "/"),
                 (self.scratch.path("via") + "/", os.path.dirname(self.program)),
                 (self.scratch.path("gone"), self.scratch.path("x", "..", "gone"))]
        for written, removed in cases:
            with self.subTest(written=written, removed=removed):
                self.assertEqual(self.tool("C", written, "Tool.lnk")[0], 0)
                self.assertEqual(self.tool("D", removed, "Tool.lnk"), (0, [], b""))
                self.assertEqual(os.listdir(self.desktop), [])

    def test_anything_else_at_the_name_stays_as_it_is(self):
        mine = os.path.join(self.scratch.root, "mine.desktop")
        with open(mine, "wb") as f:
            f.write(b"[Desktop Entry]\nType=Link\nURL=file://" + self.program.encode() + b"\n")
        ours = {name: self.ours(self.program, name) for name in ("icon", "key", "comment", "name")}
        not_ours = "it is not a shortcut that this tool writes"
        cases = {
            "another target": (self.ours("/usr/bin/true", "another target"),
                               "it is a shortcut to /usr/bin/true, not to " + self.program),
            # The tool's own entry with a field of another writer's, or a
            # name that the tool does not give it.
            "icon": (ours["icon"].replace(b"Icon=application-x-executable", b"Icon=mine"),
                     not_ours),
            "key": (ours["key"] + b"X-Mine=1\n", not_ours),
            "comment": (b"# mine\n" + ours["comment"], not_ours),
            "name": (ours["name"].replace(b"Name=name", b"Name=Mine"), not_ours),
            "arguments": (b"[Desktop Entry]\nType=Application\nName=arguments\n"
                          b"Icon=application-x-executable\nExec=\"" + self.program.encode() +
                          b"\" --profile work\nPath=" + os.path.dirname(self.program).encode() +
                          b"\n", not_ours),
            "text": (b"my notes\n", "it is not a desktop entry"),
            "empty": (b"", "it is not a desktop entry"),
            "foreign": (b"[Desktop Entry]\nType=Application\nExec=" + self.program.encode() + b"\n",
                        "it is not a shortcut that this tool writes"),
            "field codes": (b"[Desktop Entry]\nType=Application\nExec=\"" + self.program.encode() +
                            b"\" %U\n", "it is not a shortcut that this tool writes"),
            "link": (None, "it is a symbolic link"),
            "folder": (None, "it is not a desktop entry"),
        }
        for name, (data, why) in cases.items():
            path = os.path.join(self.desktop, name + ".desktop")
            if name == "link":
                os.symlink(mine, path)
            elif name == "folder":
                os.mkdir(path)
            else:
                with open(path, "wb") as f:
                    f.write(data)
        before = {n: self.state(os.path.join(self.desktop, n)) for n in os.listdir(self.desktop)}
        mine_before = self.state(mine)
        for name, (_, why) in cases.items():
            with self.subTest(name=name):
                code, lines, _ = self.tool("D", self.program, name + ".lnk")
                self.assertEqual(code, 2)
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(why, lines[0])
                self.assertIn("it is left as it is", lines[0])
        after = {n: self.state(os.path.join(self.desktop, n)) for n in os.listdir(self.desktop)}
        self.assertEqual(after, before)
        self.assertEqual(self.state(mine), mine_before)

    def test_nothing_to_remove_is_done(self):
        self.assertEqual(self.tool("D", self.program, "Missing.lnk"), (0, [], b""))
        gone = os.path.join(self.scratch.root, "gone", "Tool.lnk")
        self.assertEqual(run_tool(["/A:D", "/T:" + self.program, "/F:" + gone],
                                  self.scratch.work), (0, [], b""))

    def test_a_request_without_its_paths_is_not_understood(self):
        entry = os.path.join(self.desktop, "Tool.desktop")
        self.assertEqual(self.tool("C", self.program, "Tool.lnk")[0], 0)
        for args in (["/A:D", "/F:" + entry], ["/A:D", "/T:" + self.program], ["/A:D"]):
            with self.subTest(args=args):
                code, lines, _ = run_tool(args, self.scratch.work)
                self.assertEqual(code, 1)
                self.assertEqual(len(lines), 1)
        self.assertTrue(os.path.exists(entry))

    def test_an_unchanged_second_run_leaves_the_entry_as_it_is(self):
        entry = os.path.join(self.desktop, "Tool.desktop")
        self.assertEqual(self.tool("C", self.program, "Tool.lnk")[0], 0)
        # A time in the past, so that any write would show.
        os.utime(entry, ns=(10**18, 10**18))
        before = self.state(entry)
        self.assertEqual(self.tool("C", self.program, "Tool.lnk"), (0, [], b""))
        self.assertEqual(self.state(entry), before)
        # Another target is written, and so is a mode that lacks the execute bit.
        self.assertEqual(self.tool("C", self.scratch.path("app"), "Tool.lnk")[0], 0)
        self.assertNotEqual(self.state(entry)[0], before[0])
        self.assertEqual(self.tool("C", self.program, "Tool.lnk")[0], 0)
        os.chmod(entry, 0o644)
        os.utime(entry, ns=(10**18, 10**18))
        self.assertEqual(self.tool("C", self.program, "Tool.lnk")[0], 0)
        self.assertNotEqual(os.stat(entry).st_mtime_ns, 10**18)
        self.assertEqual(os.stat(entry).st_mode & 0o100, 0o100)


class RemovalRacingCreations(harness.Case):
    """Removals and creations of one entry at once, with no lock between them:
    every run ends with 0, and afterwards there is no entry or one that GLib
    reads whole, and no other file."""

    ROUNDS = 10
    RUNS = 50

    def test_no_half_entry_is_ever_left(self):
        harness.require("python3-gi")
        program = self.scratch.path("tool")
        with open(program, "wb") as f:
            f.write(b"#!/bin/sh\n")
        os.chmod(program, 0o755)
        entry = os.path.join(self.scratch.desktop, "Tool.desktop")
        argv = [harness.program("shortcut"), "/T:" + program, "/F:" + entry]
        outcomes = set()
        for attempt in range(self.ROUNDS):
            runs = []
            for i in range(2 * self.RUNS):
                err = tempfile.TemporaryFile(dir=self.scratch.root)
                action = "/A:C" if i % 2 == 0 else "/A:D"
                runs.append((subprocess.Popen(argv[:1] + [action] + argv[1:], stderr=err,
                                              stdin=subprocess.DEVNULL), err))
            for proc, err in runs:
                with self.subTest(round=attempt):
                    self.assertEqual(proc.wait(timeout=120), 0)
                    err.seek(0)
                    self.assertEqual(err.read(), b"")
                err.close()
            self.assertIn(os.listdir(self.scratch.desktop), ([], ["Tool.desktop"]))
            if not os.path.exists(entry):
                outcomes.add("none")
                continue
            outcomes.add("entry")
            done = subprocess.run([GLIB_PYTHON, GLIB_READER], capture_output=True, timeout=60,
                                  input=json.dumps([{"entry": entry, "record": ""}]).encode()
                                  .replace(b'"record": ""', b'"record": "/dev/null"'))
            self.assertEqual(done.returncode, 0, done.stderr)
            result = json.loads(done.stdout)[0]
            self.assertEqual((result["type"], result["loaded"]), ("Application", True))
            os.remove(entry)


if __name__ == "__main__":
    unittest.main()
