# SPDX-License-Identifier: Zlib
"""Packs a directory into a .zip or .tar.gz that depends on nothing but its files.

Entry order, times, owners and modes are fixed: every entry has the given time
(seconds since 1970), owner and group 0 without names, mode 0755 for
directories and executables and 0644 for other files; the gzip header carries
no name and no time. Two trees with the same files give the same bytes.

usage: python3 archive.py OUTPUT SOURCE_DIR TOP EPOCH
  OUTPUT      ends in .zip or .tar.gz
  SOURCE_DIR  the directory whose contents are packed
  TOP         the folder the entries stand in inside the archive ("" for none)
  EPOCH       the time of every entry
"""

import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def entries(source):
    """(relative path, is directory) for everything under source, sorted."""
    found = []
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in dirs:
            found.append((os.path.relpath(os.path.join(folder, name), source), True))
        for name in sorted(files):
            found.append((os.path.relpath(os.path.join(folder, name), source), False))
    return sorted(found)


def mode_of(path, is_dir):
    if is_dir or os.access(path, os.X_OK):
        return 0o755
    return 0o644


def write_zip(output, source, top, epoch):
    # A zip entry's time is local DOS time from 1980 on; it is given in UTC here.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        for relative, is_dir in ([("", True)] if top else []) + entries(source):
            path = os.path.join(source, relative)
            name = "/".join(filter(None, [top] + relative.split(os.sep)))
            info = zipfile.ZipInfo(name + ("/" if is_dir else ""), stamp)
            info.create_system = 3
            info.external_attr = ((0o40000 if is_dir else 0o100000) | mode_of(path, is_dir)) << 16
            if is_dir:
                info.external_attr |= 0x10
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    archive.writestr(info, f.read(), compresslevel=9)


def write_tar_gz(output, source, top, epoch):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        names = [("", True)] if top else []
        for relative, is_dir in names + entries(source):
            path = os.path.join(source, relative)
            info = tarfile.TarInfo("/".join(filter(None, [top] + relative.split(os.sep))))
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.mode = mode_of(path, is_dir)
            if is_dir:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    archive.addfile(info, f)
    with open(output, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as packed:
            packed.write(buffer.getvalue())


def main(output, source, top, epoch):
    if output.endswith(".zip"):
        write_zip(output, source, top, int(epoch))
    elif output.endswith(".tar.gz"):
        write_tar_gz(output, source, top, int(epoch))
    else:
        sys.exit("archive.py: %s: neither .zip nor .tar.gz" % output)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().split("\n\n")[-1])
    main(*sys.argv[1:])
