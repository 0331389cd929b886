"""Our "shortcut" tool end to end: pinlink finds it by its bare name on the
search path and the shortcut appears on the desktop, natively as a desktop
entry in the scratch HOME's Desktop, under Wine as a Shell Link on the prefix
user's desktop, read back from the file. And the tool's own reports: a request
it does not understand or cannot carry out gives one line on stderr, a non-zero
exit code, and no file.
"""

import json
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import uuid

import harness

# The Shell Link header: its size and the class of the shell's link object.
LINK_HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
# The optional strings, in the order they follow the LinkInfo.
NAME_STRING, RELATIVE_PATH, WORKING_DIR, ARGUMENTS, ICON_LOCATION = 0x4, 0x8, 0x10, 0x20, 0x40
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


def c_string(data, start):
    return data[start:data.index(b"\0", start)]


def read_shell_link(path):
    """The target path (from the LinkInfo: local base path and common path
    suffix) and the working folder (from the string data) of a Shell Link file,
    as texts."""
    data = harness.read(path)
    header_size, clsid, flags = struct.unpack_from("<I16sI", data, 0)
    assert header_size == LINK_HEADER_SIZE, "header size %#x" % header_size
    assert clsid == LINK_CLSID, "class %s" % clsid.hex()
    at = LINK_HEADER_SIZE
    if flags & HAS_ID_LIST:
        (size,) = struct.unpack_from("<H", data, at)
        at += 2 + size
    target = None
    if flags & HAS_LINK_INFO:
        size, _, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if info_flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            target = (c_string(data, at + base) + c_string(data, at + suffix)).decode("latin-1")
        at += size
    strings = {}
    width, encoding = (2, "utf-16-le") if flags & IS_UNICODE else (1, "latin-1")
    for bit in (NAME_STRING, RELATIVE_PATH, WORKING_DIR, ARGUMENTS, ICON_LOCATION):
        if flags & bit:
            (count,) = struct.unpack_from("<H", data, at)
            # Wine counts the terminating zero in, which the format leaves out.
            strings[bit] = data[at + 2:at + 2 + count * width].decode(encoding).rstrip("\0")
            at += 2 + count * width
    return target, strings.get(WORKING_DIR)


def tool_dir():
    return os.path.dirname(harness.program("shortcut"))


def run_tool(args, cwd, prefix=(), umask=None):
    """Runs the tool directly with these arguments (texts or bytes), behind the
    command prefix if one is given, under the umask if one is given; returns
    (exit code, stderr lines, stdout)."""
    argv = list(prefix) + [harness.program("shortcut")] + args
    env = dict(os.environ)
    if harness.WINE:
        argv = ["wine"] + argv
        env.update(harness.wine_env())
    # Files, not pipes: a Wine server that the run starts inherits the output
    # and keeps it open for as long as it lingers, so reading a pipe to its end
    # would wait for the server too.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=err, timeout=120,
                              preexec_fn=None if umask is None else lambda: os.umask(umask))
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    # Wine's own notices also go to stderr; they are not the tool's.
    # Lines end at line feeds only: a report may quote other bytes.
    lines = [line.rstrip("\r") for line in stderr.decode("latin-1").split("\n")
             if line and not line.startswith("wine:")]
    return done.returncode, lines, stdout


def entry_mode():
    """The mode of a new entry: what the umask leaves of rw-rw-rw-, and the
    owner's execute bit."""
    mask = os.umask(0)
    os.umask(mask)
    return (0o666 & ~mask) | stat.S_IXUSR


def tree(root):
    """Every path below root."""
    return sorted(os.path.join(d, n) for d, dirs, files in os.walk(root) for n in dirs + files)


def as_nobody():
    """A prefix that runs a command without root's right to write anywhere,
    or None when there is no such user to run as."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv") is None:
        return None
    try:
        import pwd
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


class ThroughPinlink(harness.Case):
    def pinlink(self, tail):
        return harness.run("pinlink", tail, cwd=self.scratch.work, scratch=self.scratch,
                           path_dirs=[tool_dir()])

    def make_program(self, relative, mode=stat.S_IRWXU):
        path = self.scratch.path(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"#!/bin/sh\n")
        os.chmod(path, mode)
        return path

    @unittest.skipIf(harness.WINE, "desktop entries are the Linux side")
    def test_the_entry_appears_on_the_desktop(self):
        work = self.scratch.work
        self.assertNotRegex(work, r'[ "$%\\`]', "the expected texts below assume a plain path")
        self.make_program("app/tool")
        self.make_program("app dir/$tool 100%")
        self.make_program("read me.txt", stat.S_IRUSR | stat.S_IWUSR)
        cases = [
            (b"app\\tool;Tool.lnk", "Tool.desktop",
             "Type=Application\nName=Tool\nExec=\"%s/app/tool\"\nPath=%s/app\n" % (work, work)),
            (b"app dir\\$tool 100%;My Tool.LNK", "My Tool.desktop",
             "Type=Application\nName=My Tool\nExec=env \"%s/app dir/\\\\$tool 100%%%%\"\n"
             "Path=%s/app dir\n" % (work, work)),
            (b"read me.txt;Read me", "Read me.desktop",
             "Type=Link\nName=Read me\nURL=file://%s/read%%20me.txt\n" % work),
            (b"missing;Gone.lnk", "Gone.desktop",
             "Type=Link\nName=Gone\nURL=file://%s/missing\n" % work),
        ]
        desktop = self.scratch.desktop
        for tail, name, body in cases:
            with self.subTest(tail=tail):
                self.assertEqual(self.pinlink(tail), 0)
                entry = os.path.join(desktop, name)
                self.assertEqual(harness.read(entry).decode(), "[Desktop Entry]\n" + body)
                self.assertEqual(stat.S_IMODE(os.stat(entry).st_mode), entry_mode())
                os.remove(entry)
                self.assertEqual(os.listdir(desktop), [], "only the entry, no temporary file")

    @unittest.skipIf(harness.WINE, "desktop entries are the Linux side")
    def test_a_second_run_replaces_the_entry(self):
        self.make_program("one")
        self.make_program("two")
        for target in ["one", "two"]:
            self.assertEqual(self.pinlink(target.encode() + b";Tool.lnk"), 0)
        entry = harness.read(os.path.join(self.scratch.desktop, "Tool.desktop")).decode()
        self.assertIn('Exec="%s/two"\n' % self.scratch.work, entry)
        self.assertEqual(os.listdir(self.scratch.desktop), ["Tool.desktop"])

    @unittest.skipUnless(harness.WINE, "Shell Links are made by the Windows side")
    def test_the_shell_link_appears_on_the_desktop(self):
        # The Wine desktop is shared by the suite: names of this test's own.
        stem = "e2e-" + uuid.uuid4().hex[:8]
        self.make_program("app/tool.exe")
        self.make_program("app dir/my tool.exe")
        work = harness.system_path(self.scratch.work)
        cases = [
            (b"app\\tool.exe;" + stem.encode() + b"-Tool.lnk", stem + "-Tool.lnk",
             work + "\\app\\tool.exe", work + "\\app"),
            (b"app dir\\my tool.exe;" + stem.encode() + b" My Tool", stem + " My Tool.lnk",
             work + "\\app dir\\my tool.exe", work + "\\app dir"),
        ]
        for tail, name, target, folder in cases:
            with self.subTest(tail=tail):
                link = os.path.join(self.scratch.desktop, name)
                self.addCleanup(lambda path=link: os.path.exists(path) and os.remove(path))
                self.assertEqual(self.pinlink(tail), 0)
                self.assertTrue(os.path.exists(link), "no %s on the desktop" % name)
                found, working = read_shell_link(link)
                self.assertEqual(found.lower(), target.lower())
                self.assertEqual(working.lower(), folder.lower())

    @unittest.skipUnless(harness.WINE, "Shell Links are made by the Windows side")
    def test_a_second_run_replaces_the_shell_link(self):
        name = "e2e-%s.lnk" % uuid.uuid4().hex[:8]
        link = os.path.join(self.scratch.desktop, name)
        self.addCleanup(lambda: os.path.exists(link) and os.remove(link))
        for target in [b"one.exe", b"two.exe"]:
            self.make_program(target.decode())
            self.assertEqual(self.pinlink(target + b";" + name.encode()), 0)
        found, _ = read_shell_link(link)
        expected = harness.system_path(self.scratch.path("two.exe"))
        self.assertEqual(found.lower(), expected.lower())

    def test_requests_the_tool_refuses_leave_nothing(self):
        # An empty target or name puts a backslash right before a closing
        # quotation mark, which the command-line rules keep as part of the
        # value: the tool refuses the request rather than write its shortcut
        # somewhere else, and pinlink still ends with 0.
        self.make_program("app/tool")
        places = sorted({self.scratch.work, self.scratch.home, self.scratch.desktop})
        before = [tree(p) for p in places]
        for tail in [b";Tool.lnk", b"app\\tool;", b";"]:
            with self.subTest(tail=tail):
                self.assertEqual(self.pinlink(tail), 0)
                self.assertEqual([tree(p) for p in places], before)


# Debian's own Python, which has the GLib bindings, and our reader on top.
GLIB_PYTHON = "/usr/bin/python3"
GLIB_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shortcut",
                           "glib_reader.py")

# One table of awkward texts. Each gives a folder and a program in it, a plain
# file beside it and the shortcuts' names. A backslash is a separator in every
# request (pinlink joins with it), so in a path it makes a subfolder and in a
# name it stands as a blank.
AWKWARD = [
    "plain",
    "two  blanks",
    " blank at both ends ",
    "it's",
    "100%",
    "%f %U %%",
    "$HOME",
    "`id`",
    "back\\slash",
    "semi;colon",
    "a=b",
    "a=b 100%",
    "\u00e9",
    "\u65e5\u672c",
    "-lead",
    "#hash ~tilde [group] & | < > * ? ( ) ! {x}",
]

# A program that writes the path it was started by and the folder it runs in
# to the file named by $RECORD.
RECORDER = b"""#!/bin/sh
printf '%s\\n' "$0" > "$RECORD"
pwd -P >> "$RECORD"
"""


@unittest.skipIf(harness.WINE, "desktop entries are the Linux side")
class ReadersTakeEveryEntry(harness.Case):
    """Every entry the tool writes is checked by readers that no one here
    wrote: desktop-file-validate, and GLib, which loads the entry and starts
    its program; or the request is refused."""

    def setUp(self):
        super().setUp()
        for tool in [GLIB_PYTHON, shutil.which("desktop-file-validate")]:
            if tool is None or not os.path.exists(tool):
                self.skipTest("needs desktop-file-utils and python3-gi (tools/setup.sh)")

    def make(self, path, content, mode):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.chmod(path, mode)

    def request(self, target, name):
        """Runs the tool for the target and the shortcut name on the desktop,
        both with backslashes as pinlink joins them; returns the entry's path."""
        desktop = self.scratch.desktop
        code, lines, _ = run_tool(["/A:C", "/T:" + target.replace("/", "\\"),
                                   "/F:" + desktop + "\\" + name + ".lnk"], self.scratch.work)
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
            folder = os.path.join(self.scratch.work, "in " + text.replace("\\", "/"))
            program = os.path.join(folder, "run " + os.path.basename(folder))
            notes = os.path.join(folder, "notes " + os.path.basename(folder) + ".txt")
            self.make(program, RECORDER, 0o755)
            self.make(notes, b"notes\n", 0o644)
            name = text.replace("\\", " ")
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
            (program.encode(), b"tab\there", 2, "not UTF-8 without control characters"),
            (program.encode(), b"bell\x07", 2, "not UTF-8 without control characters"),
            (program.encode(), b"del\x7f", 2, "not UTF-8 without control characters"),
            (program.encode(), b"c1 \xc2\x85", 2, "not UTF-8 without control characters"),
            (program.encode(), b"latin \xe9", 2, "not UTF-8 without control characters"),
            (program.encode(), b"overlong \xc0\xaf", 2, "not UTF-8 without control characters"),
            (odd, b"Tool", 2, "not UTF-8 without control characters"),
            (latin, b"Tool", 2, "not UTF-8 without control characters"),
            (b"say \"hi\"", b"Tool", 1, "may not hold a quotation mark"),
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


LINK_READER = "tests/shortcut/link_reader.exe"


def lnkinfo_paths(link):
    """The local path and the working folder that lnkinfo reads from a link.
    lnkinfo takes the local path's bytes for Windows-1252; the tool writes them
    in its ANSI code page, UTF-8, so they are turned back into bytes first."""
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


@unittest.skipUnless(harness.WINE, "Shell Links are made by the Windows side")
class ReadersTakeEveryLink(harness.Case):
    """The .lnk the tool writes for a table of targets, read back by lnkinfo
    and loaded by the shell's own link object."""

    def test_lnkinfo_and_the_shell_read_every_link_as_written(self):
        if shutil.which("lnkinfo") is None:
            self.skipTest("needs lnkinfo (liblnk-utils, tools/setup.sh)")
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
                out = link + ".read"
                env = dict(os.environ)
                env.update(harness.wine_env())
                done = subprocess.run(
                    ["wine", os.path.join(harness.BUILD, LINK_READER),
                     harness.system_path(link), harness.system_path(out)],
                    env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=120)
                self.assertEqual(done.returncode, 0)
                path, item_path, folder = harness.read(out).decode().splitlines()
                # The item list names the target in UTF-16. The path of the
                # link information is in the ANSI code page of the process
                # that wrote it (UTF-8, by the manifest); the reader, without
                # the manifest, takes it for Windows-1252.
                self.assertEqual(item_path.lower(), windows_target.lower())
                self.assertEqual(folder, windows_folder)
                if windows_target.isascii():
                    self.assertEqual(path, windows_target)
        self.assertEqual(sorted(n for n in os.listdir(links) if n.endswith(".lnk")),
                         sorted(name + ".lnk" for _, _, name in cases))


def strace_works():
    """Whether strace can trace here (a container may forbid ptrace)."""
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-o", "/dev/null", "true"],
                          stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipIf(harness.WINE, "the Linux save; the Windows one is killed in WineSaves")
class KilledSaves(harness.Case):
    """The tool killed at chosen system calls of its save, by strace's fault
    injection: the desktop holds the old entry or the new one, whole."""

    def setUp(self):
        super().setUp()
        if not strace_works():
            self.skipTest("needs strace and the right to trace")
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

    def run_tool(self, target, folder, strace=()):
        argv = list(strace) + [harness.program("shortcut"), "/A:C", "/T:" + target,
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

    def test_a_kill_at_any_step_leaves_the_old_entry_or_the_new_one_whole(self):
        # The text's write, the mode, the file's flush, the naming (first under
        # the final name, then under the temporary one), the folder's flush.
        moments = [("write", 1), ("fchmod", 1), ("fsync", 1), ("linkat", 1), ("linkat", 2),
                   ("fsync", 2)]
        for had_old in [True, False]:
            for syscall, when in moments:
                with self.subTest(old=had_old, at="%s #%d" % (syscall, when)):
                    old_text = self.start_with(had_old)
                    code = self.killed_at(syscall, when)
                    # Without an old entry the file is named once, so there is
                    # no second naming to be killed at.
                    skipped = not had_old and (syscall, when) == ("linkat", 2)
                    self.assertEqual(code, 0 if skipped else -signal.SIGKILL)
                    names = os.listdir(self.scratch.desktop)
                    if names == []:
                        self.assertIsNone(old_text, "the old entry is gone")
                        continue
                    self.assertEqual(names, ["Big.desktop"])
                    self.assertIn(harness.read(self.entry), [old_text, self.new_text])

    def test_a_kill_between_naming_and_rename_is_mended_by_the_next_run(self):
        # The one moment that leaves a file behind: the new entry is complete
        # under its hidden temporary name. The next run for the entry replaces it.
        old_text = self.start_with(True)
        self.assertEqual(self.killed_at("renameat", 1), -signal.SIGKILL)
        names = sorted(os.listdir(self.scratch.desktop))
        self.assertEqual(len(names), 2, names)
        self.assertEqual(names[1], "Big.desktop")
        self.assertRegex(names[0], r"^\.~sc[0-9a-f]{8}$")
        self.assertEqual(harness.read(self.entry), old_text)
        self.assertEqual(harness.read(os.path.join(self.scratch.desktop, names[0])),
                         self.new_text)
        self.assertEqual(self.run_tool(self.new, self.scratch.desktop), 0)
        self.assertEqual(os.listdir(self.scratch.desktop), ["Big.desktop"])
        self.assertEqual(harness.read(self.entry), self.new_text)

    def test_without_unnamed_files_a_temporary_name_is_used(self):
        # A file system without O_TMPFILE, made by failing that one open.
        log = os.path.join(self.scratch.root, "trace")
        self.start_with(True)
        self.assertEqual(self.run_tool(self.new, self.scratch.desktop, [
            "strace", "-o", log, "-e", "trace=openat"]), 0)
        opens = [line for line in harness.read(log).decode().splitlines()
                 if line.startswith("openat(")]
        index = 1 + next(i for i, line in enumerate(opens) if "O_TMPFILE" in line)
        self.start_with(True)
        self.assertEqual(self.run_tool(self.new, self.scratch.desktop, [
            "strace", "-o", log, "-e", "trace=openat",
            "-e", "inject=openat:error=EOPNOTSUPP:when=%d" % index]), 0)
        self.assertIn("O_CREAT|O_EXCL", harness.read(log).decode())
        self.assertEqual(os.listdir(self.scratch.desktop), ["Big.desktop"])
        self.assertEqual(harness.read(self.entry), self.new_text)


@unittest.skipUnless(harness.WINE, "the Windows save; the Linux one is killed in KilledSaves")
class WineSaves(harness.Case):
    """shortcut.exe killed at chosen system calls of its save under Wine. The
    tool's process alone is traced (no -f): its writes are the requests to the
    Wine server and the one write of the link's bytes to its temporary file,
    which the trace names; the server opens and moves the files."""

    def setUp(self):
        super().setUp()
        if not strace_works():
            self.skipTest("needs strace and the right to trace")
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

    def traced(self, syscalls, kill=None, path=None):
        """Runs the tool over the old link under strace, tracing `syscalls`,
        or only those on `path`; killed at the first `kill` call if given.
        Returns the exit code and the traced calls, each as (call, fd path)."""
        if not os.path.exists(self.link) or self.target_of(self.link) != "old":
            self.assertEqual(self.run_tool(self.old, self.links), 0)
        strace = ["strace", "-y", "-o", self.log, "-e", "trace=" + syscalls]
        if path is not None:
            strace += ["-P", path]
        if kill is not None:
            strace += ["-e", "inject=%s:signal=KILL:when=1" % kill]
        code = self.run_tool(self.new, self.links, strace)
        calls = re.findall(r"^(\w+)\(\d+<([^>]*)>", harness.read(self.log).decode(errors="replace"),
                           re.M)
        return code, calls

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
            self.assertRegex(others[0], r"^~sc[0-9A-F]{8}\.tmp$")
            self.assertEqual(self.target_of(os.path.join(self.links, others[0])), "new")
        return others

    def test_a_kill_at_any_step_leaves_the_old_link_or_the_new_one_whole(self):
        # A first run shows the temporary file, by the write of the link's
        # bytes; every run for this shortcut uses the same name.
        code, calls = self.traced("write,fsync,close")
        self.assertEqual(code, 0)
        ours = [path for call, path in calls
                if call == "write" and re.search(r"/~sc[0-9A-F]{8}\.tmp$", path)]
        self.assertEqual(len(ours), 1, "one write of the link's bytes")
        self.assertEqual([call for call, path in calls if path == ours[0]],
                         ["write", "fsync", "close"])
        # Killed as it writes the bytes, and as it flushes them: the file,
        # still marked for deletion, went with the process.
        for moment in ["write", "fsync"]:
            with self.subTest(moment=moment):
                code, calls = self.traced("write,fsync,close", moment, ours[0])
                self.assertEqual(code, -signal.SIGKILL)
                self.assertEqual(calls[-1], (moment, ours[0]))
                self.assertEqual(self.check_folder(moment), [])
                self.assertEqual(self.target_of(self.link), "old")
        # Killed as it closes the file, the mark taken back: the one moment
        # that may leave the complete new link under the temporary name.
        code, _ = self.traced("write,fsync,close", "close", ours[0])
        self.assertEqual(code, -signal.SIGKILL)
        self.check_folder("close")
        self.assertEqual(self.target_of(self.link), "old")
        # The next run replaces what that left, and leaves the new link alone.
        self.assertEqual(self.run_tool(self.new, self.links), 0)
        self.assertEqual(os.listdir(self.links), ["Big.lnk"])
        self.assertEqual(self.target_of(self.link), "new")


class CommandLine(harness.Case):
    def test_the_tool_reads_its_command_line_by_the_windows_rules(self):
        # pinlink doubles a backslash that stands before a closing quotation
        # mark, so that it stays a backslash; the tool gets the folder itself.
        folder = self.scratch.path("docs dir")
        os.makedirs(folder)
        links = os.path.join(self.scratch.root, "links")
        os.makedirs(links)
        line = b'shortcut /A:C /T:"%s\\\\" /F:"%s\\Docs.lnk"' % (
            harness.system_path(folder).encode(), harness.system_path(links).encode())
        self.assertEqual(harness.run("shortcut", line=line, cwd=self.scratch.work,
                                     scratch=self.scratch), 0)
        if harness.WINE:
            found, working = read_shell_link(os.path.join(links, "Docs.lnk"))
            self.assertEqual(found.lower(), harness.system_path(folder).lower() + "\\")
            self.assertEqual(working.lower(), harness.system_path(folder).lower())
        else:
            entry = harness.read(os.path.join(links, "Docs.desktop")).decode()
            self.assertIn("URL=file://%s/\n" % folder.replace(" ", "%20"), entry)


class Reports(harness.Case):
    """The tool run by itself, as a person or a script would run it."""

    def check_refused(self, args, code, words, prefix=()):
        """The tool ends with `code` and one line on stderr that holds `words`,
        writes nothing on stdout, and leaves the scratch directory as it was."""
        before = tree(self.scratch.root)
        exit_code, lines, out = run_tool(args, self.scratch.work, prefix)
        self.assertEqual(exit_code, code, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("shortcut: "), lines[0])
        self.assertIn(words, lines[0])
        self.assertEqual(out, b"")
        self.assertEqual(tree(self.scratch.root), before)

    def path(self, *parts):
        return harness.system_path(os.path.join(self.scratch.root, *parts))

    def test_requests_it_does_not_understand(self):
        file = "/F:" + self.path("home", "Desktop", "Tool.lnk")
        cases = [
            ([], "missing /A:"),
            (["/A:X", "/T:t", file], "unknown action /A:X (only /A:C is known)"),
            (["/A:D", "/T:t", file], "unknown action /A:D"),
            (["/A:C", file], "missing /T:"),
            (["/A:C", "/T:", file], "missing /T:"),
            (["/A:C", "/T:t"], "missing /F:"),
            (["/A:C", "/T:t", file, "/Z:1"], "unknown switch /Z:"),
            (["/A:C", "/T:t", "/T:u", file], "switch /T: given twice"),
            (["A:C", "/T:t", file], 'unexpected argument "A:C"'),
            (["/A:C", "/T:t", "/F:" + self.path("home", "Desktop") + "\\"], "has no name"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.check_refused(args, 1, words)

    def test_shortcuts_it_cannot_make(self):
        # A folder that is missing, and a file where the folder should be.
        with open(os.path.join(self.scratch.root, "file"), "wb"):
            pass
        for folder in [("missing",), ("file",), ("missing", "deeper")]:
            with self.subTest(folder=folder):
                file = self.path(*folder, "Tool.lnk")
                where = ("\\" if harness.WINE else "/").join(folder)
                self.check_refused(["/A:C", "/T:t", "/F:" + file], 2, where)

    @unittest.skipIf(harness.WINE, "Wine lets root write anywhere; the native run covers this")
    def test_a_desktop_it_may_not_write_to(self):
        prefix = as_nobody()
        if prefix is None:
            self.skipTest("running as root with no unprivileged user to run the tool as")
        # The unprivileged user must reach the scratch folders and the tool.
        for d in [self.scratch.root, self.scratch.home, self.scratch.work]:
            os.chmod(d, 0o755)
        code, lines, _ = run_tool([], self.scratch.work, prefix)
        if code != 1:
            self.skipTest("the unprivileged user cannot run the built tool: %s" % lines)
        desktop = os.path.join(self.scratch.home, "Desktop")
        os.chmod(desktop, 0o555)
        self.check_refused(["/a:c", "/t:" + self.scratch.work, "/f:" + desktop + "\\Tool.lnk"],
                           2, "Permission denied", prefix=prefix)


if __name__ == "__main__":
    unittest.main()
