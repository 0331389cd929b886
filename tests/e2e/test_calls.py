# SPDX-License-Identifier: Zlib
"""How the programs start the tool and which system calls they make.

Under Wine, Wine's relay trace (WINEDEBUG=+relay; the suite's prefix traces
SetLastError too) of runs of each program, filtered to the calls that the
program's own code makes, pins the order of the calls, the clear of the
last-error code before each guarded call, and every argument of
CreateProcessA and WaitForSingleObject. Wine's debugger, stopped in
GetStartupInfoA and CreateProcessA, shows the start-up records the program
hands them. A further test shows which "shortcut" wins when one stands beside
pinlink.exe and another in the current directory. Natively, the tool is never
found through a PATH entry that is not absolute, and it starts with /dev/null
as its standard streams.
"""

import ast
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

import harness
import test_pinlink

BOUND = 60
# The memory requests are made directly and their number is the programs' own
# affair; every other call of theirs is pinned.
MEMORY_CALLS = {"GetProcessHeap", "HeapAlloc", "RtlAllocateHeap", "HeapFree", "RtlFreeHeap"}
CALL = re.compile(r"^([0-9a-f]{4}):Call ([\w.]+)\.(\w+)\((.*)\) ret=([0-9a-f]{8})$")
RET = re.compile(r"^([0-9a-f]{4}):Ret  ([\w.]+)\.(\w+)\(\) retval=([0-9a-f]{8}) ret=([0-9a-f]{8})$")


def split_arguments(text):
    """The arguments of a relay line: each a number, and for a string the text
    that Wine shows behind it (unquoted), else None."""
    if not text:
        return []
    arguments, start, quoted, i = [], 0, False, 0
    while i <= len(text):
        if i == len(text) or (text[i] == "," and not quoted):
            arguments.append(text[start:i])
            start = i + 1
        elif text[i] == "\\" and quoted:
            i += 1
        elif text[i] == '"':
            quoted = not quoted
        i += 1
    parsed = []
    for argument in arguments:
        value, _, string = argument.partition(" ")
        if string.startswith("L"):
            string = string[1:]
        parsed.append((int(value, 16), ast.literal_eval(string) if string else None))
    return parsed


def image_size(path):
    """SizeOfImage from the executable's optional header."""
    data = harness.read(path)
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    return struct.unpack_from("<I", data, pe + 24 + 56)[0]


def own_calls(trace, exe):
    """The calls that the program's own code made, in order, as tuples (function,
    arguments, return value), read from a trace with +relay and +loaddll: those
    of the thread that loaded the executable whose return address lies inside
    it. The program's calls end with ExitProcess, which does not return."""
    name = os.path.basename(exe).lower()
    loaded = re.compile(r"^([0-9a-f]{4}):trace:loaddll:\w+ Loaded L\"(.*)\" at ([0-9a-f]{8})")
    thread, base = None, None
    for line in trace:
        m = loaded.match(line)
        if m and m.group(2).lower().endswith("\\\\" + name):
            thread, base = m.group(1), int(m.group(3), 16)
            break
    assert thread is not None, "the trace shows no load of " + name
    end = base + image_size(exe)
    calls, open_calls = [], []
    for line in trace:
        m = CALL.match(line)
        if m and m.group(1) == thread and base <= int(m.group(5), 16) < end:
            calls.append([m.group(3), split_arguments(m.group(4)), None])
            open_calls.append(len(calls) - 1)
            continue
        m = RET.match(line)
        if m and m.group(1) == thread and base <= int(m.group(5), 16) < end and open_calls:
            index = open_calls.pop()
            assert calls[index][0] == m.group(3), line
            calls[index][2] = int(m.group(4), 16)
    return [tuple(c) for c in calls if c[0] not in MEMORY_CALLS]


def guarded(name):
    """The calls that one guarded system call makes: the error mode is set, the
    last-error code cleared, the call made, its last-error code read and the
    error mode put back."""
    return ["SetErrorMode", "SetLastError", name, "GetLastError", "SetErrorMode"]


# The frame's calls before the program's own, and its last.
FRAME_START = ["GetStartupInfoA", "GetCommandLineA", "GetModuleHandleA"]
FRAME_END = ["ExitProcess"]
# Where the composition walks a target that ends in a backslash, one
# IsDBCSLeadByte for each byte (see expected_calls).
WALK = "IsDBCSLeadByte..."
# pinlink's own calls, in order, one a line.
PINLINK_CALLS = [
    "SHGetSpecialFolderLocation",
    "GetACP",
    "SHGetPathFromIDListW",
    "WideCharToMultiByte",
    *guarded("GetCurrentDirectoryA"),
    WALK,
    *guarded("CreateProcessA"),
    *guarded("WaitForSingleObject"),
]
# kovra's file calls, each guarded, in order.
KOVRA_FILE_CALLS = ["CreateFileA", "GetFileType", "SetFilePointer", "SetEndOfFile", "WriteFile",
                    "WriteFile", "SetEndOfFile", "CloseHandle"]


def expected_calls(own, walked=b""):
    """The whole order of a run: the frame's calls around the program's own,
    with the walk standing for one IsDBCSLeadByte per byte walked."""
    calls = []
    for name in own:
        calls += ["IsDBCSLeadByte"] * len(walked) if name == WALK else [name]
    return FRAME_START + calls + FRAME_END


# A stack dump of Wine's debugger: an address and up to four words; and a
# module of its list: where it lies, and its name.
DUMP = re.compile(r"0x([0-9a-f]{8}):((?: +[0-9a-f]{8})+)")
MODULE = re.compile(r"^PE\s+([0-9a-f]{8})-([0-9a-f]{8})\s.*\s(\S+)$")
STARTUPINFOA_SIZE = 68
STARTUPINFOA_FLAGS = 44  # offset of dwFlags


def start_up_records(exe, tail, env, cwd):
    """The STARTUPINFOA records that the program hands GetStartupInfoA and
    CreateProcessA, as their bytes at the moment of each call, read by Wine's
    debugger stopped in each function. The debugger ends the program at the
    second stop, before the tool starts."""
    commands = ["break GetStartupInfoA", "break CreateProcessA", "cont", "info share",
                "x /256x $esp", "cont", "x /256x $esp", "kill", "quit"]
    done = subprocess.run(["winedbg", exe, tail], input="\n".join(commands) + "\n", env=env,
                          cwd=cwd, capture_output=True, text=True, errors="replace",
                          timeout=BOUND)
    name = os.path.splitext(os.path.basename(exe))[0].lower()
    dumps, words, image = [], None, None
    for line in done.stdout.splitlines():
        m = MODULE.match(line)
        if m and m.group(3).lower() == name:
            image = (int(m.group(1), 16), int(m.group(2), 16))
            continue
        m = DUMP.search(line)
        if not m:
            continue
        address = int(m.group(1), 16)
        if words is None or address != words[0] + 4 * len(words[1]):
            words = (address, [])
            dumps.append(words)
        words[1].extend(int(w, 16) for w in m.group(2).split())
    assert image is not None and len(dumps) == 2, done.stdout[-2000:]
    records = []
    for (base, stack), record_argument in zip(dumps, [0, 8]):
        # The first word that points into the program is the return address
        # of its call; the arguments follow it.
        (ret,) = [i for i, w in enumerate(stack[:8]) if image[0] <= w < image[1]][:1]
        pointer = stack[ret + 1 + record_argument]
        first = (pointer - base) // 4
        assert 0 <= first and first + STARTUPINFOA_SIZE // 4 <= len(stack), hex(pointer)
        records.append(struct.pack("<17I", *stack[first:first + STARTUPINFOA_SIZE // 4]))
    return records


# The relay trace is Wine's.
@harness.wine_only
class Relay(harness.Case):
    def traced(self, name, tail, path_dirs=()):
        """Runs the executable under Wine with the relay trace on; returns its
        own calls."""
        env = harness.environment(self.scratch, path_dirs)
        env["WINEDEBUG"] = "+relay,+loaddll"
        trace = os.path.join(self.scratch.root, name + ".trace")
        argv = ["wine", harness.program(name)] + ([tail] if tail else [])
        with open(trace, "wb") as err:
            subprocess.run(argv, cwd=self.scratch.work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=err, timeout=BOUND, check=True)
        with open(trace, encoding="utf-8", errors="replace") as f:
            return own_calls(f.read().splitlines(), harness.program(name))

    def assert_frame(self, calls):
        """The frame's start-up queries come first, ExitProcess(0) last, and
        every guarded call sets SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX
        and then puts back the mode it found."""
        self.assertEqual([c[0] for c in calls[:3]],
                         ["GetStartupInfoA", "GetCommandLineA", "GetModuleHandleA"])
        self.assertEqual(calls[2][1], [(0, None)])
        self.assertEqual(calls[-1][:2], ("ExitProcess", [(0, None)]))
        modes = [c for c in calls if c[0] == "SetErrorMode"]
        for set_mode, restore in zip(modes[::2], modes[1::2]):
            self.assertEqual(set_mode[1], [(0x8001, None)])
            self.assertEqual(restore[1], [(set_mode[2], None)])
        # The clear before each guarded call sets the code to 0.
        for call in calls:
            if call[0] == "SetLastError":
                self.assertEqual(call[1], [(0, None)])

    def test_pinlink_starts_the_tool_with_exactly_these_arguments_and_waits_for_it(self):
        calls = self.traced("pinlink", "app\\tool.exe;Tool.lnk",
                            path_dirs=[test_pinlink.stand_in_dir()])
        self.assertEqual([c[0] for c in calls], expected_calls(PINLINK_CALLS))
        self.assert_frame(calls)
        by_name = {c[0]: c for c in calls}
        # No owner window, CSIDL_DESKTOP (0), and the list that it returned.
        self.assertEqual([a[0] for a in by_name["SHGetSpecialFolderLocation"][1][:2]], [0, 0])
        self.assertEqual(by_name["GetCurrentDirectoryA"][1][0][0], 260)

        _, arguments, started = by_name["CreateProcessA"]
        directory = harness.system_path(self.scratch.work).encode()
        line = test_pinlink.tool_line(directory, b"app\\tool.exe",
                                      test_pinlink.desktop_path(self.scratch).encode(),
                                      b"Tool.lnk")
        self.assertEqual(len(arguments), 10)
        self.assertEqual(arguments[0], (0, None), "no application name")
        self.assertEqual(arguments[1][1].encode(), line, "the command line")
        # Process and thread attributes, handle inheritance, creation flags,
        # environment and current directory: all null, FALSE or 0.
        self.assertEqual([a[0] for a in arguments[2:8]], [0] * 6)
        self.assertNotEqual(arguments[8][0], 0, "a start-up record")
        self.assertNotEqual(arguments[9][0], 0, "a process record")
        self.assertEqual(started, 1)

        _, arguments, waited = by_name["WaitForSingleObject"]
        handle, milliseconds = arguments[0][0], arguments[1][0]
        self.assertNotIn(handle, (0, 0xFFFFFFFF), "a real process handle")
        self.assertEqual(milliseconds, 0xFFFFFFFF, "INFINITE")
        self.assertEqual(waited, 0, "WAIT_OBJECT_0")
        # What the start-up record held, as the tool itself saw it.
        records = test_pinlink.parse_calls(harness.read(self.scratch.path("shortcut.calls")))
        self.assertEqual(records, [(1, 6, line)])

    def test_pinlink_waits_for_a_tool_whose_start_left_a_stale_code(self):
        # pinlink and the tool in a folder on C:, pinlink started by the Z:
        # path of that folder and working in it: Wine's CreateProcessA starts
        # the tool, returns TRUE and leaves the code 2 of its search. The start
        # is recorded as failed by its code, yet the process exists, and
        # pinlink must wait for it all the same.
        work = tempfile.mkdtemp(dir=os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c"))
        self.addCleanup(shutil.rmtree, work, True)
        shutil.copy(harness.program("pinlink"), work)
        shutil.copy(harness.program("stand-in"), os.path.join(work, "shortcut.exe"))
        env = harness.environment(self.scratch)
        env["WINEDEBUG"] = "+relay,+loaddll"
        argv = ["wine", "Z:" + os.path.join(work, "pinlink.exe").replace("/", "\\"), "a;b"]
        done = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=BOUND)
        calls = own_calls(done.stderr.decode("utf-8", "replace").splitlines(),
                          os.path.join(work, "pinlink.exe"))
        names = [c[0] for c in calls]
        self.assertEqual(dict((c[0], c) for c in calls)["CreateProcessA"][2], 1, "started")
        self.assertIn("WaitForSingleObject", names[names.index("CreateProcessA"):])

    def test_pinlink_walks_a_target_that_ends_in_a_backslash_before_the_start(self):
        # An empty target is the directory and a backslash: the composition
        # walks it byte by byte, after the directory is read and before the
        # tool starts.
        calls = self.traced("pinlink", ";Tool.lnk", path_dirs=[test_pinlink.stand_in_dir()])
        walked = harness.system_path(self.scratch.work).encode() + b"\\"
        self.assertEqual([c[0] for c in calls], expected_calls(PINLINK_CALLS, walked))
        self.assert_frame(calls)
        self.assertEqual(bytes(c[1][0][0] for c in calls if c[0] == "IsDBCSLeadByte"), walked)

    def test_the_start_up_records_that_pinlink_hands_the_system(self):
        # The entry asks for its own start-up information with a record of
        # cb 68 and dwFlags 0; the tool starts with a record of cb 68.
        env = harness.environment(self.scratch, [test_pinlink.stand_in_dir()])
        harness.require("winedbg")
        entry, tool = start_up_records(harness.program("pinlink"), "app\\tool.exe;Tool.lnk", env,
                                       self.scratch.work)
        self.assertEqual(struct.unpack_from("<I", entry, 0)[0], STARTUPINFOA_SIZE, "entry cb")
        self.assertEqual(struct.unpack_from("<I", entry, STARTUPINFOA_FLAGS)[0], 0,
                         "entry dwFlags")
        self.assertEqual(struct.unpack_from("<I", tool, 0)[0], STARTUPINFOA_SIZE, "the tool's cb")

    def test_kovra_makes_the_eight_file_calls_of_the_marker(self):
        calls = self.traced("kovra", "")
        file_calls = KOVRA_FILE_CALLS
        self.assertEqual([c[0] for c in calls],
                         expected_calls(sum((guarded(name) for name in file_calls), [])))
        self.assert_frame(calls)
        work = [c for c in calls if c[0] in file_calls]
        name, access, share, security, disposition, attributes, template = work[0][1]
        self.assertEqual(name[1], "kovra.flg")
        self.assertEqual([access[0], share[0], security[0], disposition[0], attributes[0],
                          template[0]], [0x40000000, 0, 0, 4, 0x80, 0])
        handle = work[0][2]
        self.assertEqual([c[1][0][0] for c in work[1:]], [handle] * 7)
        self.assertEqual([a[0] for a in work[2][1][1:]], [0, 0, 0], "position 0 from the start")
        self.assertEqual([(c[1][2][0], c[1][4][0]) for c in work[4:6]], [(5, 0), (2, 0)])
        self.assertEqual(harness.read(self.scratch.path("kovra.flg")), b"kovra\r\n")


# Natively the current directory is never searched.
@harness.wine_only
class SearchOrder(harness.Case):
    """Windows looks for a bare program name in the starting program's folder,
    then in the current directory, then in the system folders and along PATH."""

    def test_the_tool_beside_pinlink_wins_over_one_in_the_current_directory(self):
        app = os.path.join(self.scratch.root, "app")
        os.makedirs(app)
        pinlink = os.path.join(app, "pinlink.exe")
        shutil.copy(harness.program("pinlink"), pinlink)
        # In the current directory, a "shortcut.exe" that is no program: were
        # it chosen, the start would fail and nothing would be recorded.
        with open(self.scratch.path("shortcut.exe"), "wb") as f:
            f.write(b"this is no program\n")
        record = self.scratch.path("shortcut.calls")
        # Only on PATH, the tool loses to the file in the current directory.
        self.assertEqual(harness.run("pinlink", b"a;b", app=pinlink, cwd=self.scratch.work,
                                     scratch=self.scratch,
                                     path_dirs=[test_pinlink.stand_in_dir()]), 0)
        self.assertFalse(os.path.exists(record), "the file in the current directory won")
        # Beside pinlink.exe, it wins.
        shutil.copy(harness.program("stand-in"), os.path.join(app, "shortcut.exe"))
        self.assertEqual(harness.run("pinlink", b"a;b", app=pinlink, cwd=self.scratch.work,
                                     scratch=self.scratch), 0)
        self.assertEqual(len(test_pinlink.parse_calls(harness.read(record))), 1)


def processes_in(directory, exe):
    """The IDs of the running processes of that executable whose current
    directory is the one given."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if (os.path.realpath("/proc/%s/exe" % pid) == os.path.realpath(exe)
                    and os.path.realpath("/proc/%s/cwd" % pid) == os.path.realpath(directory)):
                found.append(pid)
        except OSError:
            pass
    return found


# These are the POSIX layer's rules.
@harness.native_only
class NativeStart(harness.Case):
    def test_a_tool_reached_through_a_relative_path_entry_is_not_started(self):
        # The stand-in planted in the current directory and below it.
        os.makedirs(self.scratch.path("bin"))
        for place in ["shortcut", "bin/shortcut"]:
            shutil.copy(harness.program("stand-in"), self.scratch.path(place))
        record = self.scratch.path("shortcut.calls")
        for entry in [".", "./", "bin", "bin/", ""]:
            with self.subTest(entry=entry):
                self.assertEqual(harness.run("pinlink", b"a;b", cwd=self.scratch.work,
                                             scratch=self.scratch, path_dirs=[entry]), 0)
                self.assertFalse(os.path.exists(record))
        # Named absolutely, the same directory is searched.
        self.assertEqual(harness.run("pinlink", b"a;b", cwd=self.scratch.work,
                                     scratch=self.scratch,
                                     path_dirs=[self.scratch.path("bin")]), 0)
        self.assertTrue(os.path.exists(record))

    def test_the_tool_gets_dev_null_as_its_standard_streams(self):
        # pinlink runs with files of its own as standard streams; the tool,
        # held running by shortcut.hold, must have none of them.
        hold = self.scratch.path("shortcut.hold")
        open(hold, "wb").close()
        streams = [open(os.path.join(self.scratch.root, n), "w+b") for n in ("in", "out", "err")]
        env = harness.environment(self.scratch, [test_pinlink.stand_in_dir()])
        proc = subprocess.Popen([harness.program("pinlink"), "a;b"], cwd=self.scratch.work,
                                env=env, stdin=streams[0], stdout=streams[1], stderr=streams[2])
        try:
            deadline = time.monotonic() + BOUND
            while not processes_in(self.scratch.work, harness.program("stand-in")):
                self.assertLess(time.monotonic(), deadline, "the tool was not started")
                time.sleep(0.02)
            (tool,) = processes_in(self.scratch.work, harness.program("stand-in"))
            self.assertEqual([os.readlink("/proc/%s/fd/%d" % (tool, fd)) for fd in range(3)],
                             ["/dev/null"] * 3)
            self.assertEqual(os.readlink("/proc/%d/fd/1" % proc.pid),
                             os.path.join(self.scratch.root, "out"))
        finally:
            os.remove(hold)
            proc.wait(timeout=BOUND)
            for stream in streams:
                stream.close()
        self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
