# SPDX-License-Identifier: Zlib
"""Reads commandline.tsv, the one table of pinlink's command-line cases, for
the end-to-end tests and the fuzz seeds, and writes it out as C++ data for the
unit tests:

    python3 commandline.py --cpp OUT.cpp

The table's own head says how its fields are written.
"""

import collections
import os
import re
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "commandline.tsv")

# The fixed bytes around the two quoted paths of the tool's command line, and
# the name that the length cases give their shortcut: a command of a given
# length has a target of that length less these, the directory and the desktop.
FIXED = len(b'shortcut /A:C /T:"\\" /F:"\\"')

# The system's limit on a command line, in characters with the zero; pinlink
# counts the bytes of the tool's command line against it.
LIMIT = 32767

Tail = collections.namedtuple("Tail", "e2e line tail")
Compose = collections.namedtuple("Compose", "e2e what directory desktop tail command arguments")
Length = collections.namedtuple("Length", "e2e what length name started")
ToolLine = collections.namedtuple("ToolLine", "e2e what line arguments")

TOKEN = re.compile(r"\{([^{}]*)\}")


def separator(wine):
    """The byte that joins a folder and a name: a backslash under Wine, "/"
    natively, where a backslash is an ordinary byte of a name."""
    return b"\\" if wine else b"/"


def decode(field, cwd=None, desktop=None, wine=False):
    """The bytes that a field stands for, with {cwd}, {drive} and {desktop}
    replaced by the given bytes and {sep} and {endsep} by the build's."""
    places = {"cwd": cwd, "drive": None if cwd is None else cwd[:2], "desktop": desktop,
              "sep": separator(wine), "endsep": b"\\\\" if wine else b"/"}
    out = b""
    at = 0
    for m in TOKEN.finditer(field):
        out += field[at:m.start()].encode()
        at = m.end()
        token = m.group(1)
        byte = re.fullmatch(r"x([0-9a-f]{2})(?:-x([0-9a-f]{2}))?", token)
        repeat = re.fullmatch(r"(.)\*(\d+)", token)
        if byte:
            first = int(byte.group(1), 16)
            last = int(byte.group(2), 16) if byte.group(2) else first
            out += bytes(range(first, last + 1))
        elif repeat:
            out += repeat.group(1).encode() * int(repeat.group(2))
        elif token in places and places[token] is not None:
            out += places[token]
        else:
            raise ValueError("unknown or unset {%s} in %r" % (token, field))
    return out + field[at:].encode()


def _sections():
    sections = collections.defaultdict(list)
    name = None
    with open(TABLE, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                name = line[1:-1]
                continue
            sections[name].append((number, line.split("\t")))
    return sections


def _e2e(value, number):
    if value not in ("both", "native", "wine", "-"):
        raise ValueError("line %d: the first field is both, native, wine or -, not %r"
                         % (number, value))
    return value


def tails():
    """The tail cuts: the command line and the tail, as bytes."""
    return [Tail(_e2e(f[0], n), decode(f[1]), decode(f[2])) for n, f in _sections()["tail"]]


def compositions():
    """The compositions. Directory, desktop and tail are bytes; command and
    arguments keep their fields, to be decoded with the directory and desktop
    of the run (see command() and arguments()). A command of None starts
    nothing."""
    rows = []
    for n, f in _sections()["compose"]:
        command = None if f[5] == "-" else f[5]
        rows.append(Compose(_e2e(f[0], n), f[1], decode(f[2]), decode(f[3]), decode(f[4]),
                            command, f[6:]))
    return rows


def tool_lines():
    """The tool's own command lines behind its name and the arguments it reads
    from them on Windows, as bytes."""
    return [ToolLine(_e2e(f[0], n), f[1], decode(f[2]), [decode(a) for a in f[3:]])
            for n, f in _sections()["tool"]]


def lengths():
    rows = []
    for n, f in _sections()["length"]:
        if f[4] not in ("whole", "nothing"):
            raise ValueError("line %d: the outcome is whole or nothing, not %r" % (n, f[4]))
        rows.append(Length(_e2e(f[0], n), f[1], int(f[2]), decode(f[3]), f[4] == "whole"))
    return rows


def command(row, cwd=None, desktop=None, wine=False):
    """The tool's command line of a composition, for a run in cwd with that
    desktop (by default the row's own) in this build; None when nothing
    starts."""
    if row.command is None:
        return None
    return decode(row.command, row.directory if cwd is None else cwd,
                  row.desktop if desktop is None else desktop, wine)


def arguments(row, cwd=None, desktop=None, wine=False):
    cwd = row.directory if cwd is None else cwd
    desktop = row.desktop if desktop is None else desktop
    return [decode(a, cwd, desktop, wine) for a in row.arguments]


def length_tail(row, cwd, desktop):
    """The request of a length case: a target of "t" that makes the tool's
    command line row.length bytes long, in cwd with that desktop."""
    target = row.length - FIXED - len(cwd) - len(desktop) - len(row.name)
    return b"t" * target + b";" + row.name


def _quoted(path):
    """The path in quotation marks as the Windows rules read it back: a
    quotation mark of its own (legal in a Linux name) as \\", with the
    backslashes before it doubled, and the trailing backslashes doubled before
    the closing mark (a path of single-byte characters)."""
    path = re.sub(rb'(\\*)"', lambda m: m.group(1) * 2 + b'\\"', path)
    trail = len(path) - len(path.rstrip(b"\\"))
    return b'"' + path + b"\\" * trail + b'"'


def _whole(path, wine):
    """Whether a path is whole: natively a leading "/"; under Wine two leading
    separators, or a drive, ":" and a separator."""
    if not wine:
        return path.startswith(b"/")
    return re.match(rb"^([\\/]{2}|[^\\/]:[\\/])", path) is not None


def _joined_native(directory, target):
    """A target that begins with "/" is whole; any other goes behind the
    directory and a "/"."""
    return target if target.startswith(b"/") else directory + b"/" + target


def _joined_windows(directory, target):
    """The Windows forms: two leading separators (a share, a device path) or
    a drive, ":" and a separator give a whole path; one leading separator a
    path from the root of the directory's drive or share; a drive and ":"
    alone a path behind the directory on that drive, else from that drive's
    root; anything else goes behind the directory and a backslash."""
    seps = b"\\/"
    if target[:1] and target[0] in seps:
        if target[1:2] and target[1] in seps:
            return target
        if directory[1:2] == b":":
            return directory[:2] + target
        parts = re.match(rb"^[\\/]{2}[^\\/]*[\\/]?[^\\/]*", directory)
        return (parts.group(0) if parts else b"") + target
    if target[1:2] == b":":
        if target[2:3] and target[2] in seps:
            return target
        if directory[1:2] == b":" and directory[:1].upper() == target[:1].upper():
            return directory + b"\\" + target[2:]
        return target[:2] + b"\\" + target[2:]
    return directory + b"\\" + target


def group_left_open(text):
    """Whether the standard Windows rules leave a quoted group open at the end
    of the text: a mark behind 2n backslashes groups, one behind 2n+1 is
    literal, and "" inside a group is one literal mark that ends it."""
    group, i = False, 0
    while True:
        i = text.find(b'"', i)
        if i < 0:
            return group
        run = len(text[:i]) - len(text[:i].rstrip(b"\\"))
        i += 1
        if run % 2:
            continue
        if group and text[i:i + 1] == b'"':
            group, i = False, i + 1
        else:
            group = not group


def read_pieces(target, name):
    """The target and the name as pinlink reads them (pieces of single-byte
    characters), every quotation mark dropped: by the standard rules 2n or
    2n+1 backslashes right before a mark give n; where those rules leave a
    group of the whole request open at its end, 2n+1 give n+1, the trailing
    backslash of a caller's folder; other backslashes stay."""
    extra = 1 if group_left_open(target + b";" + name) else 0
    def read(piece):
        return re.sub(rb'(\\*)"', lambda m: b"\\" * ((len(m.group(1)) + extra) // 2), piece)
    return read(target), read(name)


def tool_line(directory, target, desktop, name, wine=False):
    """The tool's command line for any request, as the tests' own model of the
    composition: under Wine the blanks and tabs before the target passed over,
    the pieces read as read_pieces says, the target joined by the
    rules of the platform's paths (Windows' under Wine); None when it is past
    the system's limit and nothing starts."""
    if wine:
        target = target.lstrip(b" \t")
    target, name = read_pieces(target, name)
    joined = (_joined_windows if wine else _joined_native)(directory, target)
    place = name if _whole(name, wine) else desktop + separator(wine) + name
    line = b"shortcut /A:C /T:" + _quoted(joined) + b" /F:" + _quoted(place)
    return line if len(line) < LIMIT else None


def split_line(line):
    """The arguments after the program's name, as the Windows rules read a
    command line: the name up to its closing quotation mark (or the first blank
    or tab); then 2n backslashes before a quotation mark give n and the mark
    groups, 2n+1 give n and a literal mark, a doubled mark inside a quoted part
    is one and ends it, and other backslashes are themselves."""
    at = line.index(b'"', 1) + 1 if line.startswith(b'"') else len(re.match(rb"[^ \t]*", line)[0])
    arguments, i = [], at
    while True:
        while i < len(line) and line[i] in b" \t":
            i += 1
        if i == len(line):
            return arguments
        out, quoted = b"", False
        while i < len(line) and (quoted or line[i] not in b" \t"):
            run = len(re.match(rb"\\*", line[i:])[0])
            if line[i + run:i + run + 1] == b'"':
                out += b"\\" * (run // 2)
                i += run
                if run % 2:
                    out += b'"'
                elif quoted and line[i + 1:i + 2] == b'"':
                    out += b'"'
                    i += 1
                    quoted = False
                else:
                    quoted = not quoted
                i += 1
            elif run:
                out += line[i:i + run]
                i += run
            else:
                out += line[i:i + 1]
                i += 1
        arguments.append(out)


def for_e2e(rows, wine):
    """The rows that the end-to-end suite of this mode takes."""
    return [r for r in rows if r.e2e == "both" or r.e2e == ("wine" if wine else "native")]


def for_units(rows):
    """The rows that the native unit tests and the fuzz seeds take."""
    return [r for r in rows if r.e2e != "wine"]


def _c_string(data):
    """A C++ string literal of exactly these bytes: plain ASCII letters, digits
    and a few marks as they are, every other byte as an octal escape."""
    plain = set(b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ;:.,/_-")
    parts = [chr(b) if b in plain else "\\%03o" % b for b in data]
    # Long literals are split, so that no line of the file grows too long.
    chunks = ["".join(parts[i:i + 64]) for i in range(0, len(parts), 64)] or [""]
    return " ".join('"%s"' % chunk for chunk in chunks)


def _c_text(data):
    return "{%s, %d}" % (_c_string(data), len(data))


def write_cpp(path):
    out = ["// Generated from tests/cases/commandline.tsv by commandline.py; do not edit.",
           '#include "tests/cases/commandline.h"', ""]
    rows = tails()
    out.append("const TailCase kTailCases[] = {")
    out += ["    {%s, %s}," % (_c_text(r.line), _c_text(r.tail)) for r in rows]
    out += ["};", "const uint32_t kTailCaseCount = %d;" % len(rows), ""]
    rows = for_units(compositions())
    for i, r in enumerate(rows):
        args = arguments(r) or [b""]
        out.append("static const CaseText kArguments%d[] = {%s};" %
                   (i, ", ".join(_c_text(a) for a in args)))
    out.append("const ComposeCase kComposeCases[] = {")
    for i, r in enumerate(rows):
        line = command(r)
        out.append("    {%s, %s, %s, %s, %s, %s, kArguments%d, %d}," % (
            _c_string(r.what.encode()), _c_text(r.directory), _c_text(r.desktop),
            _c_text(r.tail), "true" if line is not None else "false", _c_text(line or b""), i,
            len(r.arguments)))
    out += ["};", "const uint32_t kComposeCaseCount = %d;" % len(rows), ""]
    rows = tool_lines()
    for i, r in enumerate(rows):
        out.append("static const CaseText kToolArguments%d[] = {%s};" %
                   (i, ", ".join(_c_text(a) for a in r.arguments or [b""])))
    out.append("const ToolLineCase kToolLineCases[] = {")
    out += ["    {%s, %s, kToolArguments%d, %d}," % (_c_string(r.what.encode()), _c_text(r.line), i,
                                                    len(r.arguments)) for i, r in enumerate(rows)]
    out += ["};", "const uint32_t kToolLineCaseCount = %d;" % len(rows), ""]
    rows = lengths()
    out.append("const LengthCase kLengthCases[] = {")
    out += ["    {%s, %d, %s, %s}," % (_c_string(r.what.encode()), r.length, _c_text(r.name),
                                        "true" if r.started else "false") for r in rows]
    out += ["};", "const uint32_t kLengthCaseCount = %d;" % len(rows), ""]
    out += ["const uint32_t kFixedCommandBytes = %d;" % FIXED, ""]
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "--cpp":
        sys.exit("usage: commandline.py --cpp OUT.cpp")
    write_cpp(sys.argv[2])
