# SPDX-License-Identifier: Zlib
"""The tool killed at chosen moments of its save, natively and under Wine, and
of its removal natively: afterwards the folder holds the old shortcut or the
new one, whole, and natively at most one hidden file of the tool's, which no
later run removes.
"""

import os
import re
import signal
import subprocess
import unittest

import harness
from shortcut_tool import TEMPORARY, read_shell_link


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
    """shortcut.exe killed at chosen system calls of its save under Wine. The
    tool's process alone is traced (no -f): its writes are the requests to the
    Wine server and the one write of the link's bytes to its temporary file,
    which the trace names; the server opens and moves the files. Each run has
    a temporary name of its own, so a kill is placed by counting: a run without
    the kill shows how many calls of the kind come before the one on the
    temporary file, and the next run is killed at that call."""

    TEMPORARY = r"~sc[0-9A-F]{32}\.tmp"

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
        """"old" or "new": which target a whole link file points at. The
        bytes of two links to one target differ in the folders' times that the
        item list records, so the file is read, not compared."""
        found, _ = read_shell_link(path)
        for name, target in [("old", self.old), ("new", self.new)]:
            if found.lower() == harness.system_path(target).lower():
                return name
        self.fail("%s points at %s" % (path, found))

    def run_tool(self, target, folder, strace=()):
        env = dict(os.environ)
        env.update(harness.wine_env())
        argv = list(strace) + ["wine", harness.program("shortcut"), "/A:C",
                               "/T:" + harness.system_path(target),
                               "/F:" + harness.system_path(os.path.join(folder, "Big"))]
        return subprocess.run(argv, cwd=self.scratch.work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120).returncode

    def traced(self, syscalls, kill=None, when=1):
        """Runs the tool over the old link under strace, tracing `syscalls`;
        killed at the `when`-th call of the kind `kill` if given. Returns the
        exit code and the traced calls, each as (call, fd path or "")."""
        if not os.path.exists(self.link) or self.target_of(self.link) != "old":
            self.assertEqual(self.run_tool(self.old, self.links), 0)
        strace = ["strace", "-y", "-o", self.log, "-e", "trace=" + syscalls]
        if kill is not None:
            strace += ["-e", "inject=%s:signal=KILL:when=%d" % (kill, when)]
        code = self.run_tool(self.new, self.links, strace)
        # Every call counts, also one on a descriptor without a path (a
        # close of a closed one), as the injection's count does.
        calls = re.findall(r"^(\w+)\(-?\d+(?:<([^>]*)>)?",
                           harness.read(self.log).decode(errors="replace"), re.M)
        return code, calls

    def killed_at(self, moment):
        """Kills a run at its `moment` call on its temporary file. The count of
        the calls before it may differ from run to run (the Wine server's
        requests, a Wine server that the run starts), and the injection does
        not count the calls of the loader before Wine's own start, which the
        trace shows: each kill shows where the count lands, and a kill that
        lands elsewhere, or after the run's end, is tried again, a few times.
        Every kill, wherever it lands, leaves the old link or the new one,
        whole."""
        landed = []
        shift = 0
        for _ in range(8):
            code, calls = self.traced("write,fsync,close")
            self.assertEqual(code, 0)
            kinds = [path for call, path in calls if call == moment]
            ours = [i for i, path in enumerate(kinds) if re.search("/" + self.TEMPORARY + "$", path)]
            self.assertEqual(len(ours), 1, "one %s on the temporary file" % moment)
            when = ours[0] + 1 - shift
            code, calls = self.traced("write,fsync,close", moment, when)
            landed.append((when, code, calls[-1] if calls else None))
            if code == 0:
                # Fewer calls this time: the run ended before the count.
                continue
            self.assertEqual(code, -signal.SIGKILL)
            self.check_folder(moment)
            if calls[-1][0] == moment and re.search("/" + self.TEMPORARY + "$", calls[-1][1]):
                self.assertEqual(self.target_of(self.link), "old")
                return
            shift = len([c for c, _ in calls if c == moment]) - when
        self.fail("no kill landed on the %s of the temporary file: %s" % (moment, landed))

    def check_folder(self, moment):
        """The folder holds the old link or the new one, whole, and nothing
        else; or, killed between taking back the temporary file's deletion
        mark and the move, also that file, complete. Returns the other names."""
        names = sorted(os.listdir(self.links))
        self.assertIn("Big.lnk", names, moment)
        self.target_of(self.link)
        others = [n for n in names if n != "Big.lnk"]
        if others:
            self.assertEqual(len(others), 1, names)
            self.assertRegex(others[0], "^" + self.TEMPORARY + "$")
            self.assertEqual(self.target_of(os.path.join(self.links, others[0])), "new")
        return others

    def test_a_kill_at_any_step_leaves_the_old_link_or_the_new_one_whole(self):
        # A first run shows the temporary file, by the write of the link's
        # bytes, and what happens to it.
        code, calls = self.traced("write,fsync,close")
        self.assertEqual(code, 0)
        ours = [path for call, path in calls
                if call == "write" and re.search("/" + self.TEMPORARY + "$", path)]
        self.assertEqual(len(ours), 1, "one write of the link's bytes")
        self.assertEqual([call for call, path in calls if path == ours[0]],
                         ["write", "fsync", "close"])
        self.assertEqual(os.listdir(self.links), ["Big.lnk"])
        # Killed as it writes the bytes, and as it flushes them: the file,
        # still marked for deletion, went with the process.
        for moment in ["write", "fsync"]:
            with self.subTest(moment=moment):
                self.killed_at(moment)
                self.assertEqual(self.check_folder(moment), [])
        # Killed as it closes the file, the mark taken back: the one moment
        # that may leave the complete new link under its temporary name.
        self.killed_at("close")
        # The next run takes the lock that the killed ones held (abandoned, as
        # the system leaves it), removes what the last kill left, and leaves
        # the new link alone.
        self.assertEqual(self.run_tool(self.new, self.links), 0)
        self.assertEqual(os.listdir(self.links), ["Big.lnk"])
        self.assertEqual(self.target_of(self.link), "new")

if __name__ == "__main__":
    unittest.main()
