# SPDX-License-Identifier: Zlib
"""The tool killed at chosen moments of its save, natively and under Wine, and
of its removal natively: afterwards the folder holds the old shortcut or the
new one, whole, and natively at most one hidden file of the tool's, which no
later run removes; under Wine, or, for the moment between two renames,
nothing at the name and the new one under its hidden temporary name.
"""

import os
import re
import signal
import subprocess
import unittest

import harness
from shortcut_tool import TEMPORARY, attributes, read_shell_link


# The Linux save; the Windows one is killed in WineSaves.
@harness.native_only
class KilledSaves(harness.Case):
    """The tool killed at chosen system calls of its save, by strace's fault
    injection: the desktop holds the old entry or the new one, whole."""

    def setUp(self):
        super().setUp()
        harness.require_tracing()
        self.old = os.path.join(self.scratch.work, "old " + "o" * 200, "tool")
        self.new = os.path.join(self.scratch.work, "new", "tool")
        for path in [self.old, self.new]:
            os.makedirs(os.path.dirname(path))
            with open(path, "wb") as f:
                f.write(b"#!/bin/sh\n")
            os.chmod(path, 0o755)
        self.entry = os.path.join(self.scratch.desktop, "Big.desktop")
        # The new entry's text, from a run into a folder of its own.
        spare = os.path.join(self.scratch.root, "spare")
        os.makedirs(spare)
        self.assertEqual(self.run_tool(self.new, spare), 0)
        self.new_text = harness.read(os.path.join(spare, "Big.desktop"))

    def run_tool(self, target, folder, strace=(), action="C"):
        argv = list(strace) + [harness.program("shortcut"), "/A:" + action, "/T:" + target,
                               "/F:" + folder + "/Big.lnk"]
        # In a sanitizer build: LeakSanitizer refuses to run under a tracer.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        return subprocess.run(argv, cwd=self.scratch.work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def killed_at(self, syscall, when):
        return self.run_tool(self.new, self.scratch.desktop, [
            "strace", "-o", "/dev/null", "-e", "trace=" + syscall,
            "-e", "inject=%s:signal=KILL:when=%d" % (syscall, when)])

    def start_with(self, old):
        for name in os.listdir(self.scratch.desktop):
            os.remove(os.path.join(self.scratch.desktop, name))
        if old:
            self.assertEqual(self.run_tool(self.old, self.scratch.desktop), 0)
            return harness.read(self.entry)
        return None

    def unnamed_open(self, had_old=True):
        """Which openat of a save (over an old entry, or not) asks for the
        unnamed file (1 = the first), from a traced run."""
        log = os.path.join(self.scratch.root, "trace")
        self.start_with(had_old)
        self.assertEqual(self.run_tool(self.new, self.scratch.desktop, [
            "strace", "-o", log, "-e", "trace=openat"]), 0)
        opens = [line for line in harness.read(log).decode().splitlines()
                 if line.startswith("openat(")]
        return 1 + next(i for i, line in enumerate(opens) if "O_TMPFILE" in line)

    def test_a_kill_at_any_step_leaves_the_old_entry_or_the_new_one_whole(self):
        # The text's write, the mode, the file's flush, the naming (the final
        # name when it is free, else the temporary one), the swap, the removal
        # of the old entry and the folder's flush. Between the naming of the
        # temporary file and the removal of what the swap took out, a kill
        # leaves that one hidden file: the new entry before the swap, the old
        # one after.
        moments = [("write", 1), ("fchmod", 1), ("fsync", 1), ("linkat", 1), ("renameat2", 1),
                   ("unlinkat", 1), ("fsync", 2)]
        for had_old in [True, False]:
            for syscall, when in moments:
                with self.subTest(old=had_old, at="%s #%d" % (syscall, when)):
                    old_text = self.start_with(had_old)
                    code = self.killed_at(syscall, when)
                    # Without an old entry there is no swap and nothing to remove.
                    swapping = syscall in ("renameat2", "unlinkat")
                    self.assertEqual(code, -signal.SIGKILL if had_old or not swapping else 0)
                    names = sorted(os.listdir(self.scratch.desktop))
                    if names == []:
                        self.assertIsNone(old_text, "the old entry is gone")
                        continue
                    self.assertEqual(names[-1], "Big.desktop")
                    self.assertEqual(len(names), 2 if had_old and swapping else 1, names)
                    texts = [harness.read(os.path.join(self.scratch.desktop, n)) for n in names]
                    if len(names) == 2:
                        self.assertRegex(names[0], TEMPORARY)
                        before_swap = syscall == "renameat2"
                        self.assertEqual(texts, [self.new_text, old_text] if before_swap
                                         else [old_text, self.new_text])
                    else:
                        self.assertIn(texts[0], [old_text, self.new_text])

    def test_a_killed_removal_leaves_the_entry_or_it_moved_aside(self):
        # Killed before the entry is moved aside, it stands; killed before
        # the moved entry is removed, it stands whole under the hidden name.
        for syscall, moved in [("renameat2", False), ("unlinkat", True)]:
            with self.subTest(at=syscall):
                old_text = self.start_with(True)
                code = self.run_tool(self.old, self.scratch.desktop, [
                    "strace", "-o", "/dev/null", "-e", "trace=" + syscall,
                    "-e", "inject=%s:signal=KILL:when=1" % syscall], action="D")
                self.assertEqual(code, -signal.SIGKILL)
                names = os.listdir(self.scratch.desktop)
                self.assertEqual(len(names), 1, names)
                if moved:
                    self.assertRegex(names[0], TEMPORARY)
                else:
                    self.assertEqual(names, ["Big.desktop"])
                self.assertEqual(harness.read(os.path.join(self.scratch.desktop, names[0])),
                                 old_text)

    def test_what_a_kill_leaves_no_later_run_removes(self):
        # The hidden file stays: nothing tells a later run that it is not the
        # user's, so none removes it on a guess. Left by a kill before the
        # swap, and, on a file system without unnamed files (that one open
        # failed), by a kill once the text is written under the temporary name.
        index = self.unnamed_open()
        kills = {
            "before the swap": ["-e", "trace=renameat2",
                                "-e", "inject=renameat2:signal=KILL:when=1"],
            "without unnamed files": [
                "-e", "trace=openat,fchmod", "-e", "inject=openat:error=EOPNOTSUPP:when=%d" % index,
                "-e", "inject=fchmod:signal=KILL:when=1"],
        }
        for label, options in kills.items():
            with self.subTest(kill=label):
                old_text = self.start_with(True)
                code = self.run_tool(self.new, self.scratch.desktop,
                                     ["strace", "-o", "/dev/null"] + options)
                self.assertEqual(code, -signal.SIGKILL)
                names = sorted(os.listdir(self.scratch.desktop))
                self.assertEqual(len(names), 2, names)
                self.assertRegex(names[0], TEMPORARY)
                self.assertEqual(harness.read(self.entry), old_text)
                left = os.path.join(self.scratch.desktop, names[0])
                about = os.stat(left)
                for target in [self.new, self.old]:
                    self.assertEqual(self.run_tool(target, self.scratch.desktop), 0)
                self.assertEqual(sorted(os.listdir(self.scratch.desktop)), names)
                self.assertEqual(os.stat(left).st_ino, about.st_ino)
                self.assertEqual(harness.read(self.entry), old_text)

    def test_without_unnamed_files_a_temporary_name_is_used(self):
        # A file system without O_TMPFILE, made by failing that one open.
        log = os.path.join(self.scratch.root, "trace")
        for had_old in [True, False]:
            with self.subTest(old=had_old):
                index = self.unnamed_open(had_old)
                self.start_with(had_old)
                self.assertEqual(self.run_tool(self.new, self.scratch.desktop, [
                    "strace", "-o", log, "-e", "trace=openat",
                    "-e", "inject=openat:error=EOPNOTSUPP:when=%d" % index]), 0)
                self.assertIn("O_CREAT|O_EXCL", harness.read(log).decode())
                self.assertEqual(os.listdir(self.scratch.desktop), ["Big.desktop"])
                self.assertEqual(harness.read(self.entry), self.new_text)


# The Windows save; the Linux one is killed in KilledSaves.
@harness.wine_only
class WineSaves(harness.Case):
    """shortcut.exe killed at chosen system calls of its replace under Wine.
    The tool's process alone is traced (no -f): the trace names the one write
    of the link's bytes to its temporary file and the flush; the renames and
    the deletions are requests to the Wine server, each a write to its pipe,
    so the kills sweep those writes one by one. Wherever a kill lands, the
    name holds the old link or the new one, whole, or, in the moment between
    the two renames, nothing; what else stands is a file of the tool's
    temporary form holding a whole link, hidden when it holds the new one,
    and no later run removes it."""

    TEMPORARY = r"~shortcut-[0-9A-F]{32}\.tmp"

    def setUp(self):
        super().setUp()
        harness.require_tracing()
        self.links = os.path.join(self.scratch.root, "links")
        os.makedirs(self.links)
        self.old = self.scratch.path("old " + "o" * 100 + ".exe")
        self.new = self.scratch.path("new.exe")
        for path in [self.old, self.new]:
            open(path, "wb").close()
        self.link = os.path.join(self.links, "Big.lnk")
        self.log = os.path.join(self.scratch.root, "trace")

    def target_of(self, path):
        """"old" or "new": which target a whole link file points at."""
        found, _ = read_shell_link(path)
        for name, target in [("old", self.old), ("new", self.new)]:
            if found.lower() == harness.system_path(target).lower():
                return name
        self.fail("%s points at %s" % (path, found))

    def run_tool(self, target, strace=()):
        env = dict(os.environ)
        env.update(harness.wine_env())
        argv = list(strace) + ["wine", harness.program("shortcut"), "/A:C",
                               "/T:" + harness.system_path(target),
                               "/F:" + harness.system_path(os.path.join(self.links, "Big"))]
        return subprocess.run(argv, cwd=self.scratch.work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120).returncode

    def start_over(self):
        """The folder with the old link alone."""
        for name in os.listdir(self.links):
            os.remove(os.path.join(self.links, name))
        self.assertEqual(self.run_tool(self.old), 0)

    def traced(self, kill=None, when=1):
        """Runs the tool over the old link under strace, killed at the
        `when`-th call of the kind `kill` if given. Returns the exit code and
        the traced calls, each as (call, fd path or "")."""
        self.start_over()
        strace = ["strace", "-y", "-o", self.log, "-e", "trace=write,fsync,close,execve"]
        if kill is not None:
            strace += ["-e", "inject=%s:signal=KILL:when=%d" % (kill, when)]
        code = self.run_tool(self.new, strace)
        # Every call since the last start of a program counts, also one on a
        # descriptor without a path, as the injection's count does.
        text = harness.read(self.log).decode(errors="replace")
        starts = [m.end() for m in re.finditer(r"^execve\(.*= 0$", text, re.M)]
        calls = re.findall(r"^(\w+)\(-?\d+(?:<([^>]*)>)?", text[starts[-1]:], re.M)
        return code, calls

    def state(self):
        """What the folder holds: for each name, the link's target and
        whether the file is hidden. Checks that every name is the link's or
        of the temporary form, and that every file is a whole link."""
        found = {}
        for name in sorted(os.listdir(self.links)):
            path = os.path.join(self.links, name)
            self.assertTrue(name == "Big.lnk" or re.match("^" + self.TEMPORARY + "$", name), name)
            # Killed before its deletion mark, a run's new temporary file stays
            # empty.
            target = self.target_of(path) if os.path.getsize(path) > 0 else "empty"
            found[name] = (target, "H" in attributes(path, self.scratch))
        return found

    def check(self, found):
        """What a kill may leave: at the name the old link as it was or the
        new one, or nothing; beside it at most two files of the temporary
        form, each a whole link, hidden when it holds the new one, or, killed
        right after its creation, the new one empty beside the old link (under
        Wine not always hidden yet)."""
        self.assertTrue(found, "no link at all")
        standing = found.get("Big.lnk")
        self.assertTrue(standing in [None, ("old", False)] or standing[0] == "new", found)
        left = {name: what for name, what in found.items() if name != "Big.lnk"}
        self.assertLessEqual(len(left), 2, found)
        for target, hidden in left.values():
            self.assertTrue(hidden or target in ["old", "empty"], found)
            self.assertTrue(target != "empty" or standing == ("old", False), found)
        return standing, tuple(sorted(left.values()))

    def test_a_kill_at_any_step_leaves_a_whole_link(self):
        code, calls = self.traced()
        self.assertEqual(code, 0)
        self.assertEqual(self.state(), {"Big.lnk": ("new", False)})
        seen = set()
        # Killed at the flush of the bytes, and at the write of the bytes and
        # each request to the server after it, to the end of the run. The
        # temporary file's write does not come at the same count in every run:
        # each kill shows where it came and where the kill landed, and the
        # next aims by that, a few times for each step.
        code, _ = self.traced("fsync", 1)
        self.assertEqual(code, -signal.SIGKILL)
        seen.add(self.check(self.state()))
        writes = [path for call, path in calls if call == "write"]
        temporary = [i for i, path in enumerate(writes) if re.search("/" + self.TEMPORARY + "$", path)]
        self.assertEqual(len(temporary), 1, "one write of the link's bytes")
        base = temporary[0]
        for step in range(16):
            for _ in range(4):
                code, calls = self.traced("write", base + step + 1)
                found = self.state()
                with self.subTest(step=step, code=code):
                    seen.add(self.check(found))
                writes = [path for call, path in calls if call == "write"]
                temporary = [i for i, p in enumerate(writes) if re.search("/" + self.TEMPORARY + "$", p)]
                if temporary:
                    base = temporary[0]
                else:
                    base += 2
                landed = code == -signal.SIGKILL and calls[-1][0] == "write"
                left = [name for name in found if name != "Big.lnk"]
                if left:
                    # No later run removes a leftover, or follows it.
                    self.assertEqual(self.run_tool(self.new), 0)
                    after = self.state()
                    self.assertEqual(after.pop("Big.lnk"), ("new", False))
                    self.assertEqual(sorted(after), sorted(left))
                if landed and temporary and len(writes) - 1 - temporary[0] == step:
                    break
        # The sweep met a kill before the bytes were in place, one after the
        # link was replaced, and the moment between the renames: the old link
        # aside, the new one under its hidden temporary name.
        self.assertIn((("old", False), ()), seen)
        self.assertIn((("new", False), ()), seen)
        self.assertIn((None, (("new", True), ("old", False))), seen)


if __name__ == "__main__":
    unittest.main()
