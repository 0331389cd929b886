# SPDX-License-Identifier: Zlib
"""Writes the seed corpora, one folder per fuzz target and one file per case:
the command lines of the tail-cut table, the requests of the composition and
length tables, command lines for the platform's splitter, small channel
programs (kovra's own run and its failure cases), user-dirs.dirs texts, the
shortcut tool's requests and the names and targets of its desktop entries.
The fuzz build runs it whenever it or a table it reads changes.

usage: python3 seeds.py FOLDER    writes FOLDER/<target>/seed-NN"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "cases"))
import commandline  # noqa: E402  (found through the path set just above)

sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
from shortcut_tool import AWKWARD  # noqa: E402  (the table of awkward texts)

# The command lines, requests and tool commands come from the one table of
# command-line cases, tests/cases/commandline.tsv.
TAIL = [case.line for case in commandline.tails()]

SETUP, DESKTOP = b"C:\\setup", b"C:\\Users\\user\\Desktop"
COMPOSE = [(case.directory, case.desktop, case.tail)
           for case in commandline.for_units(commandline.compositions())]
COMPOSE += [(SETUP, DESKTOP, commandline.length_tail(case, SETUP, DESKTOP))
            for case in commandline.lengths()]

# The Windows forms of a path, for the Windows side's join: the Windows rows of
# the table in their directory, and each from a share, under code page 936 too
# (0x9C 0x5C is one character there).
SHARES = [b"\\\\srv\\share\\app", b"\\\\srv\\\x9c\x5c\\app", b"D:\\"]
WINPATH = [(0, case.directory, case.tail.partition(b";")[0])
           for case in commandline.compositions() if case.e2e == "wine"]
WINPATH += [(flag, share, path) for flag in (0, 1) for share in SHARES
            for path in (b"\\x.exe", b"/x", b"C:x", b"d:\\x", b"x", b"//s/x", b" \t;x")]

# Command lines for the platform's splitter: the tool's, and a few of any program.
CMDLINE = [commandline.command(case) for case in commandline.for_units(commandline.compositions())
           if case.command]
CMDLINE += [
    b'shortcut /A:C /T:"D:\\\\app" /F:"C:\\Desktop\\"',
    b'"C:\\Program Files\\x.exe" a "b c" d\\"e f\\\\"g h"',
    b'prog "" x\t"a""b" \\\\\\"',
    b"prog a\0b c\0\0\"d\\",
]

# Channel programs: (operation, fault, operands...). Operation byte: the step
# in its value modulo 5 (open, write, line end, close, close all), the number's
# index in bits 3 and 4 (0 picks channel 1). Fault byte: even for none, else
# bits 1-3 pick the function, bit 4 the first or second call, bits 5-7 the code.
OPEN, WRITE, LINE_END, CLOSE, CLOSE_ALL = range(5)
NONE = 0
KOVRA_NAME = 2
HEAP, CREATE, TYPE, POINTER, END, WRITE_CALL, CLOSE_CALL = range(7)
CODES = [2, 5, 6, 32, 39, 40, 112, 0]


def fault(call, code, nth=1):
    return 1 | call << 1 | (nth - 1) << 4 | CODES.index(code) << 5


def kovra(open_fault=NONE, write_fault=NONE, end_fault=NONE, close_fault=NONE, name=KOVRA_NAME):
    return bytes([OPEN, open_fault, name, WRITE, write_fault, 5]) + b"kovra" + bytes(
        [LINE_END, end_fault, CLOSE, close_fault, CLOSE_ALL, NONE])


CHANNELS = [
    kovra(),
    kovra(open_fault=fault(CREATE, 32)),
    kovra(open_fault=fault(HEAP, 0)),
    kovra(open_fault=fault(TYPE, 6)),
    kovra(open_fault=fault(POINTER, 5)),
    kovra(open_fault=fault(END, 6)),
    kovra(open_fault=fault(END, 112)),
    kovra(write_fault=fault(WRITE_CALL, 112)),
    kovra(end_fault=fault(WRITE_CALL, 39)),
    kovra(close_fault=fault(END, 6)),
    kovra(close_fault=fault(CLOSE_CALL, 6)),
    kovra(name=4),  # an empty name
    kovra(name=7),  # a missing directory
    # Two channels on one file, a duplicate number, then close all with faults.
    bytes([OPEN, NONE, 0, OPEN, NONE, 0, OPEN | 1 << 3, NONE, 0, OPEN | 1 << 3, NONE, 1,
           WRITE | 1 << 3, NONE, 3]) + b"abc" + bytes([CLOSE_ALL, fault(CLOSE_CALL, 5, 2)]),
]


# user-dirs.dirs texts, as in the desktop tests' tables (tests/platform/shell_test.cpp
# and tests/e2e/test_userdirs.py), behind the byte that says whether the text is cut
# and how much room the answer has (0: not cut, room enough).
USERDIRS = [bytes([0]) + text for text in [
    b"",
    b'# a comment\nXDG_DESKTOP_DIR="$HOME/Schreibtisch"\n',
    b'XDG_DESKTOP_DIR="$HOME"',
    b'XDG_MUSIC_DIR="$HOME/m"\nXDG_DESKTOP_DIR="/srv/desk"\n',
    b'XDG_DESKTOP_DIR="/a"\nXDG_DESKTOP_DIR="desk"\n',
    b'  \tXDG_DESKTOP_DIR="$HOME/In"  # mine\n',
    b'XDG_DESKTOP_DIR="$HOME/a \\"b\\" \\$c \\\\d\\x"  # mine\n',
    b'XDG_DESKTOP_DIR="/open\n',
    b'XDG_DESKTOP_DIR="/a"b\n',
    b'XDG_DESKTOP_DIR ="/a"\n',
    b'XDG_DESKTOP_DIRS="/a"\nMY_XDG_DESKTOP_DIR="/b"\n',
    b'XDG_DESKTOP_DIR="$HOMEX/d"\n',
    b'XDG_DESKTOP_DIR="$HOME/$USER"\n',
    b'XDG_DESKTOP_DIR="/x\0y"\n',
]] + [bytes([1]) + b'XDG_DESKTOP_DIR="/first"\nXDG_DESKTOP_DIR="/cut',
      bytes([20]) + b'XDG_DESKTOP_DIR="$HOME/a/long/folder"\n']
# The tool's requests, as argument lists: those of the composition table, and
# names that no user meant and requests that are not understood.
REQUEST = [commandline.arguments(case) for case in commandline.compositions() if case.command]
DESKTOP_FILE = b"/F:C:\\Users\\user\\Desktop\\"
REQUEST += [[b"/A:C", b"/T:x", DESKTOP_FILE + name] for name in [
    b"Tool.lnk:x", b"a<b", b"a>b", b'a"b', b"a|b", b"a?b", b"a*b", b"tab\there", b".lnk", b".LNK",
    b"\xe6\x97\xa5\xe6\x9c\xac.lnk", b"Tool.DESKTOP"]]
REQUEST += [[b"/A:C", b"/T:x", b"/F:C:Tool.lnk"], [b"/a:c", b"/t:x", b"/f:y", b"/T:z"],
            [b"/A:C", b"/T:C:\\setup\" /F:C:\\Desktop\\Tool.lnk"], [b"/A:C", b"/T:x", b"/F:C:"],
            [b"/Q:1"], []]

# Desktop entries: a flag byte (1 for a program), the shortcut's name, a zero
# and the target; from the table of awkward texts, as program and as file.
ENTRY = []
for text in AWKWARD:
    folder = "/srv/in " + text.replace("\\", "/")
    for flag, target in [(1, folder + "/run"), (0, folder + "/notes.txt"), (0, folder + "/")]:
        ENTRY.append(bytes([flag]) + text.encode() + b".lnk\0" + target.encode())


def write(surface, cases, encode=lambda case: case):
    folder = os.path.join(OUT, surface)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for i, case in enumerate(cases):
        with open(os.path.join(folder, "seed-%02d" % i), "wb") as f:
            f.write(encode(case))


def winpath(case):
    double_byte, directory, path = case
    return bytes([double_byte]) + struct.pack("<H", len(directory)) + directory + path


def compose(case):
    directory, desktop, tail = case
    return struct.pack("<HH", len(directory), len(desktop)) + directory + desktop + tail


OUT = sys.argv[1]
write("tail", TAIL)
write("compose", COMPOSE, compose)
write("winpath", WINPATH, winpath)
write("cmdline", CMDLINE)
write("channels", CHANNELS)
write("userdirs", USERDIRS)
write("request", REQUEST, lambda args: b"\0".join(args))
write("entry", ENTRY)
