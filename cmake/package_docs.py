# SPDX-License-Identifier: Zlib
"""Writes the documents that go into the packages, from their one home in the tree.

usage: python3 package_docs.py COMMAND ARGS...
  readme    TEMPLATE OUTPUT PRODUCT VERSION LINE_END
            the package's README.txt: the template without its first (licence)
            line, @PRODUCT@ and @VERSION@ filled in, lines ended by LINE_END
            ("lf" or "crlf")
  text      INPUT OUTPUT LINE_END
            a copy of a text file with the given line ends (the licence)
  copyright LICENSE OUTPUT PACKAGE
            the Debian package's machine-readable copyright file (DEP-5)
  changelog CHANGELOG OUTPUT PACKAGE VERSION MAINTAINER
            the Debian package's changelog.gz: the entries of CHANGELOG.md from
            VERSION down, in the format dpkg reads
  manpage   PAGE OUTPUT PRODUCT VERSION CHANGELOG
            a manual page for the package: its ".TH TITLE SECTION" line given the
            date of VERSION's entry in CHANGELOG.md and "PRODUCT VERSION" as its
            source, compressed as gzip -9n does (best compression, no name, no
            time)

Every output depends on its inputs alone, so two builds give the same bytes.
"""

import datetime
import email.utils
import gzip
import re
import sys
import textwrap


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write_text(path, text, line_end="lf"):
    if line_end == "crlf":
        text = text.replace("\n", "\r\n")
    elif line_end != "lf":
        sys.exit("package_docs.py: line end %r is neither lf nor crlf" % line_end)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))


def write_gzip(path, data):
    with open(path, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as packed:
            packed.write(data)


def readme(template, output, product, version, line_end):
    text = read_text(template).split("\n", 1)[1]
    write_text(output, text.replace("@PRODUCT@", product).replace("@VERSION@", version), line_end)


def copyright_file(licence, output, package):
    text = read_text(licence).rstrip("\n")
    holder = re.match(r"Copyright \(C\) (.+)", text.split("\n", 1)[0])
    if not holder:
        sys.exit("package_docs.py: %s does not start with its copyright line" % licence)
    # The licence's text as a DEP-5 field: each line indented, a blank line as " .".
    body = "\n".join(" " + line if line.strip() else " ." for line in text.split("\n")[2:])
    write_text(output, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
               "Upstream-Name: %s\n\nFiles: *\nCopyright: %s\nLicense: Zlib\n%s\n"
               % (package, holder.group(1), body))


def releases(changelog):
    """(version, date text, [entry text]) for each release, newest first."""
    found = []
    for line in read_text(changelog).split("\n"):
        heading = re.match(r"## (\S+) \((.+)\)$", line)
        if heading:
            found.append((heading.group(1), heading.group(2), []))
        elif found and line.startswith("- "):
            found[-1][2].append(line[2:].strip())
        elif found and found[-1][2] and line.startswith("  ") and line.strip():
            found[-1][2][-1] += " " + line.strip()
    return found


def release_day(changelog, number, date):
    """The day a release's heading gives; a heading without one ends the run."""
    try:
        return datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        sys.exit("package_docs.py: version %s in %s has no release date (YYYY-MM-DD): %r"
                 % (number, changelog, date))


def entries_from(changelog, version):
    """The releases of the changelog from VERSION down, newest first."""
    entries = releases(changelog)
    versions = [v for v, _, _ in entries]
    if version not in versions:
        sys.exit("package_docs.py: %s has no entry for version %s" % (changelog, version))
    return entries[versions.index(version):]


def debian_changelog(changelog, output, package, version, maintainer):
    text = ""
    for number, date, items in entries_from(changelog, version):
        day = release_day(changelog, number, date)
        text += "%s (%s) unstable; urgency=medium\n\n" % (package, number)
        for item in items:
            text += textwrap.fill(item.replace("`", ""), 78, initial_indent="  * ",
                                  subsequent_indent="    ") + "\n"
        # The trailer needs an address in angle brackets: an empty one while
        # the project has no mail address (the Maintainer field has none either).
        text += "\n -- %s <>  %s\n\n" % (maintainer, email.utils.format_datetime(day))
    write_gzip(output, text.rstrip("\n").encode("utf-8") + b"\n")


def manual_page(page, output, product, version, changelog):
    number, date, _ = entries_from(changelog, version)[0]
    day = release_day(changelog, number, date)
    text = read_text(page)
    # The page's own heading names its title and section only: the date and
    # the version have their homes in the changelog and the project.
    heading = re.search(r"^\.TH (\S+) (\S+)$", text, re.M)
    if not heading:
        sys.exit("package_docs.py: %s: the .TH line must name the title and section alone" % page)
    filled = '.TH %s %s %s "%s %s" "User Commands"' % (heading.group(1), heading.group(2),
                                                      day.strftime("%Y-%m-%d"), product, version)
    text = text[:heading.start()] + filled + text[heading.end():]
    write_gzip(output, text.encode("utf-8"))


def main(command, *args):
    commands = {
        "readme": (readme, 5),
        "text": (lambda i, o, e: write_text(o, read_text(i), e), 3),
        "copyright": (copyright_file, 3),
        "changelog": (debian_changelog, 5),
        "manpage": (manual_page, 5),
    }
    if command not in commands or len(args) != commands[command][1]:
        sys.exit(__doc__.strip())
    commands[command][0](*args)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    main(*sys.argv[1:])
