# SPDX-License-Identifier: Zlib
"""Finishes a linked PE image in place: read-only resources, the image version.

GNU ld gives a section named .rsrc the characteristics readable and writable
whatever its input sections say; nothing ever writes to resources, and the
system's own executables map them read-only. This clears the write bit of that
section's header, writes MAJOR and MINOR as the header's image version (which
CMake's link rule takes from a VERSION property that would also rename the
file), and recomputes the image checksum, which covers the header.

usage: python3 pe_finish.py IMAGE MAJOR MINOR
"""

import struct
import sys

IMAGE_SCN_MEM_WRITE = 0x80000000


def checksum(data, field):
    """The PE image checksum: 16-bit one's-complement sum of the file's words
    with the checksum field taken as zero, plus the file's length."""
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    for (word,) in struct.iter_unpack("<H", data[field:field + 4]):
        total -= word
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def main(path, major, minor):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("%s: not a PE image" % path)
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], \
        struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        header = table + 40 * i
        if data[header:header + 8].rstrip(b"\0") == b".rsrc":
            (flags,) = struct.unpack_from("<I", data, header + 36)
            struct.pack_into("<I", data, header + 36, flags & ~IMAGE_SCN_MEM_WRITE)
    # The optional header's image version: two 16-bit numbers at 44 and 46.
    struct.pack_into("<HH", data, pe + 24 + 44, int(major), int(minor))
    field = pe + 24 + 64
    struct.pack_into("<I", data, field, checksum(bytes(data), field))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
