# SPDX-License-Identifier: Zlib
"""What the end-to-end tests of our "shortcut" tool share: running it, reading
a Shell Link file, the table of awkward texts, and the prefix that runs a
command as nobody."""

import os
import re
import stat
import struct
import subprocess
import tempfile

import harness

# The icon of every application entry: the freedesktop name of a program's
# icon, which every icon theme has.
ICON = "application-x-executable"

# Debian's own Python, which has the GLib bindings, and our reader on top.
GLIB_PYTHON = harness.GLIB_PYTHON
GLIB_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shortcut",
                           "glib_reader.py")

# A program that writes the path it was started by and the folder it runs in
# to the file named by $RECORD.
RECORDER = b"""#!/bin/sh
printf '%s\\n' "$0" > "$RECORD"
pwd -P >> "$RECORD"
"""

# The hidden name under which the Linux tool names a file of its own for a
# moment: the new entry before the swap, the old one after it.
TEMPORARY = r"^\.shortcut-[0-9a-f]{16}\.tmp$"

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


def with_settings(data, arguments=None, icon=None, show=None, hot_key=None):
    """A Shell Link's bytes (Unicode, as the shell writes them) with settings
    that a user gives a shortcut of the same name: arguments, an icon's
    location, the window's show command, a hot key."""
    data = bytearray(data)
    flags, = struct.unpack_from("<I", data, 0x14)
    assert flags & IS_UNICODE
    if show is not None:
        struct.pack_into("<I", data, 0x3C, show)
    if hot_key is not None:
        struct.pack_into("<H", data, 0x40, hot_key)
    at = LINK_HEADER_SIZE
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        at += struct.unpack_from("<I", data, at)[0]
    start = at
    strings = {}
    for bit in (NAME_STRING, RELATIVE_PATH, WORKING_DIR, ARGUMENTS, ICON_LOCATION):
        if flags & bit:
            (count,) = struct.unpack_from("<H", data, at)
            strings[bit] = bytes(data[at:at + 2 + 2 * count])
            at += 2 + 2 * count
    for bit, text in ((ARGUMENTS, arguments), (ICON_LOCATION, icon)):
        if text is not None:
            strings[bit] = struct.pack("<H", len(text)) + text.encode("utf-16-le")
            flags |= bit
    struct.pack_into("<I", data, 0x14, flags)
    # The strings stand in the order of their flags' bits.
    return bytes(data[:start]) + b"".join(strings[b] for b in sorted(strings)) + bytes(data[at:])


def wine_tool(argv, scratch):
    """The output of one of Wine's own programs (attrib, reg)."""
    env = dict(os.environ)
    env.update(harness.wine_env())
    done = subprocess.run(["wine"] + argv, cwd=scratch.work, env=env, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    return done.stdout.decode("utf-8", errors="replace")


def attributes(path, scratch):
    """The letters of a file's attributes as Wine's attrib shows them ("AH")."""
    shown = harness.system_path(path)
    line = wine_tool(["attrib", shown], scratch).splitlines()[0]
    return line[:line.index(shown[:3])].replace(" ", "")


def set_hidden(path, scratch):
    wine_tool(["attrib", "+h", harness.system_path(path)], scratch)


def tool_dir():
    return os.path.dirname(harness.program("shortcut"))


def run_tool(args, cwd, prefix=(), umask=None, tool=None):
    """Runs the tool (the built one, or the copy given) directly with these
    arguments (texts or bytes), behind the command prefix if one is given,
    under the umask if one is given; returns (exit code, stderr lines, stdout)."""
    argv = list(prefix) + [tool or harness.program("shortcut")] + args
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
    harness.require("setpriv")
    try:
        import pwd
        pwd.getpwnam("nobody")
    except KeyError:
        return None
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


# One table of awkward texts. Each gives a folder and a program in it, a plain
# file beside it and the shortcuts' names. A backslash separates a path's steps
# on Windows and is an ordinary character of a name on Linux.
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


def shortcut_name(text):
    """A shortcut's name for a text of the table: no Windows file name holds
    * ? < > |, and the tool refuses such names on both sides."""
    return re.sub(r'[*?<>|]', "_", text)
