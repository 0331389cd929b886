# SPDX-License-Identifier: Zlib
"""Gives the members of a .deb (an ar archive) the mode 0644, in place.

CPack's DEB generator writes debian-binary, control.tar.* and data.tar.* as
files of its own and copies each one's mode, which the umask of whoever ran
cpack decided, into the member's ar header. dpkg-deb writes 0644 for every
member; so does this. Nothing but the eight-byte mode fields changes.

usage: python3 deb_member_modes.py PACKAGE.deb
"""

import sys

MAGIC = b"!<arch>\n"
HEADER = 60  # name 16, time 12, owner 6, group 6, mode 8, size 10, end "`\n"
MODE = slice(40, 48)
SIZE = slice(48, 58)


def main(path):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        if not data.startswith(MAGIC):
            sys.exit("%s: not an ar archive" % path)
        at = len(MAGIC)
        while at < len(data):
            header = data[at:at + HEADER]
            if len(header) != HEADER or header[58:60] != b"`\n":
                sys.exit("%s: a member header at byte %d is cut or damaged" % (path, at))
            header[MODE] = b"100644".ljust(8)
            data[at:at + HEADER] = header
            # Each member's data starts on an even byte.
            size = int(header[SIZE].decode("ascii"))
            at += HEADER + size + size % 2
        f.seek(0)
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1])
