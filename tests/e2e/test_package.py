# SPDX-License-Identifier: Zlib
"""The release packages as a user gets them: made with cpack from the build
tree, unpacked with the system's own tools, and the programs run from there.

Natively the Debian package (or, in a STATIC build, the portable .tar.gz); in
the win32 build the .zip, unsigned and signed with a throwaway certificate.
Each package holds the licence; lintian checks the Debian package. Each kind
is made twice, under the umasks 0022 and 0002, and must come out the same."""

import gzip
import os
import re
import subprocess
import tarfile
import unittest

import harness


def cache_value(name):
    """A variable of the build tree's CMake cache."""
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


STATIC = cache_value("STATIC") in ("ON", "TRUE", "1")
SANITIZED = bool(cache_value("SANITIZE"))
VERSION = cache_value("CMAKE_PROJECT_VERSION")
PROGRAMS = ("kovra", "pinlink", "shortcut")
# The Debian package's private folder, and its manual pages: the tool's bears
# the package's prefix, as it is not on PATH.
PRIVATE = "usr/libexec/pinlink-kovra"
MANUAL_PAGES = ("kovra", "pinlink", "pinlink-shortcut")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LICENSE = harness.read(os.path.join(SOURCE, "LICENSE"))
# What lintian may still say, at its most thorough: the project has no mail
# address yet, so the Maintainer field and the changelog's trailer name the
# project alone.
NO_MAIL_ADDRESS = {"malformed-contact", "bogus-mail-host-in-debian-changelog"}


def changelog_releases():
    """(version, date) of each release in CHANGELOG.md, newest first."""
    text = harness.read(os.path.join(SOURCE, "CHANGELOG.md")).decode()
    return re.findall(r"^## (\S+) \((.+)\)$", text, re.M)


def check_output(argv, **kw):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, timeout=120, **kw).stdout


class Package(harness.Case):
    def make_package(self, *defines, umask=0o022, into="packages"):
        """Runs cpack on the build tree, under the given umask, into a
        directory of its own; the path of the one package it made."""
        out = os.path.join(self.scratch.root, into)
        argv = ["cpack", "-B", out]
        for define in defines:
            argv += ["-D", define]
        before = os.umask(umask)
        try:
            check_output(argv, cwd=harness.BUILD)
        finally:
            os.umask(before)
        made = [f for f in os.listdir(out) if f.endswith((".deb", ".zip", ".tar.gz"))]
        self.assertEqual(len(made), 1, made)
        return os.path.join(out, made[0])

    def check_same_bytes_under_any_umask(self):
        """The package from a umask that lets the group write, byte for byte
        the one from 0022: the packaging sets every mode itself."""
        shared = self.make_package(umask=0o002, into="umask-0002")
        private = self.make_package(umask=0o022, into="umask-0022")
        self.assertEqual(harness.read(shared), harness.read(private))

    def check_sums(self, folder, names):
        """SHA256SUMS names every file beside it, and sha256sum agrees."""
        listed = sorted(line.split("  ", 1)[1] for line in
                        harness.read(os.path.join(folder, "SHA256SUMS")).decode().splitlines())
        self.assertEqual(listed, sorted(names))
        check_output(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=folder)

    def assert_package_texts(self, folder, licence, line_end):
        """The licence as in the tree and the package's README.txt, both with
        these line ends only."""
        self.assertEqual(harness.read(os.path.join(folder, licence)), LICENSE.replace(b"\n", line_end))
        readme = harness.read(os.path.join(folder, "README.txt"))
        lines = readme.split(line_end)
        self.assertTrue(all(b"\n" not in line and b"\r" not in line for line in lines), "line ends")
        self.assertIn(VERSION.encode(), lines[0])
        self.assertNotIn(b"SPDX", readme)

    def assert_marker(self, folder):
        self.assertEqual(harness.read(os.path.join(folder, "kovra.flg")), b"kovra\r\n")


# The Debian package comes from the native build.
@harness.native_only
@harness.build_only(STATIC=False)
class DebianPackage(Package):
    def setUp(self):
        super().setUp()
        self.deb = self.make_package()
        self.root = os.path.join(self.scratch.root, "root")
        check_output(["dpkg-deb", "-x", self.deb, self.root])

    def test_layout_links_and_dependencies(self):
        self.assertEqual(os.path.basename(self.deb), "pinlink-kovra_%s_%s.deb" % (
            VERSION, check_output(["dpkg", "--print-architecture"]).decode().strip()))
        self.assertEqual(check_output(["dpkg-deb", "--field", self.deb, "Version"]).decode().strip(),
                         VERSION)
        private = os.path.join(self.root, PRIVATE)
        self.assertEqual(sorted(os.listdir(private)), sorted(PROGRAMS))
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, "usr/bin"))), ["kovra", "pinlink"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, "usr"))), ["bin", "libexec", "share"])
        for command in ("kovra", "pinlink"):
            link = os.path.join(self.root, "usr/bin", command)
            self.assertEqual(os.readlink(link), "../libexec/pinlink-kovra/" + command)
        # The sanitizers' runtimes bring the C++ library and a newer C library;
        # no package is shipped from such a build.
        if not SANITIZED:
            self.check_dependencies()
        for name in PROGRAMS:
            described = check_output(["file", "-b", os.path.join(private, name)]).decode()
            self.assertIn("stripped", described.replace("not stripped", "NOT"), name)

    def check_dependencies(self):
        depends = check_output(["dpkg-deb", "--field", self.deb, "Depends"]).decode().strip()
        self.assertRegex(depends, r"^libc6 \(>= [0-9.]+\)$")
        # The README tells users which glibc the package needs.
        readme = harness.read(os.path.join(SOURCE, "README.md")).decode()
        claimed = re.search(r"glibc ([0-9.]+) or\s+later", readme)
        self.assertEqual(claimed and claimed.group(1), depends.split(">= ")[1].rstrip(")"))

    def test_lintian_accepts_it(self):
        done = subprocess.run(["lintian", "--pedantic", "--display-experimental", "--tag-display-limit", "0",
                               self.deb], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
        # Every tag of every level (error, warning, information, pedantic,
        # experimental), as "X: package: tag details".
        said = done.stdout.decode()
        tags = re.findall(r"^[EWIPX]: [^:]+: (\S+)", said, re.M)
        self.assertTrue(tags, said)
        self.assertEqual(set(tags) - NO_MAIL_ADDRESS, set(), said)

    def test_same_bytes_under_any_umask(self):
        self.check_same_bytes_under_any_umask()

    def test_the_licence_changelog_and_manual_pages(self):
        doc = os.path.join(self.root, "usr/share/doc/pinlink-kovra")
        copyright_file = harness.read(os.path.join(doc, "copyright")).decode()
        self.assertTrue(copyright_file.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nLicense: Zlib\n", copyright_file)
        # The whole licence text, as DEP-5 folds it into the field.
        text = copyright_file.split("\nLicense: Zlib\n", 1)[1]
        unfolded = [line[1:] if line != " ." else "" for line in text.rstrip("\n").split("\n")]
        self.assertEqual(unfolded, LICENSE.decode().rstrip("\n").split("\n")[2:])
        # Every release of CHANGELOG.md from this version down, newest first.
        releases = changelog_releases()
        versions = [version for version, _ in releases]
        with gzip.open(os.path.join(doc, "changelog.gz")) as changelog:
            headings = re.findall(r"^pinlink-kovra \((\S+)\) ", changelog.read().decode(), re.M)
        self.assertEqual(headings, versions[versions.index(VERSION):])
        # The pages carry the version and the day of its release, and are
        # named as installed (a "-" in a page's name is written "\-").
        released = dict(releases)[VERSION]
        man = os.path.join(self.root, "usr/share/man/man1")
        self.assertEqual(sorted(os.listdir(man)), sorted(page + ".1.gz" for page in MANUAL_PAGES))
        for page in MANUAL_PAGES:
            with gzip.open(os.path.join(man, page + ".1.gz")) as f:
                text = f.read().decode()
            title = page.upper().replace("-", "\\-")
            self.assertIn('\n.TH %s 1 %s "pinlink and kovra %s" ' % (title, released, VERSION), text)
            self.assertIn("\n.SH NAME\n%s \\- " % page.replace("-", "\\-"), text)

    # The sanitizer builds leave the hardening flags out.
    @harness.build_only(HARDEN=True)
    def test_the_programs_are_hardened(self):
        # Relocations read-only and bound at start (relro, BIND_NOW).
        for name in PROGRAMS:
            with self.subTest(program=name):
                path = os.path.join(self.root, PRIVATE, name)
                dynamic = check_output(["readelf", "-dW", path]).decode()
                self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags: NOW PIE")
                self.assertIn("GNU_RELRO", check_output(["readelf", "-lW", path]).decode())

    def test_the_commands_run_from_path(self):
        env = {"PATH": os.path.join(self.root, "usr/bin") + ":/usr/bin:/bin", "HOME": self.scratch.home}
        subprocess.run(["kovra"], cwd=self.scratch.work, env=env, check=True, timeout=60)
        self.assert_marker(self.scratch.work)
        # pinlink, started through its link in /usr/bin, finds the tool beside
        # the program in /usr/libexec/pinlink-kovra.
        subprocess.run(["pinlink", "app/tool;Tool.lnk"], cwd=self.scratch.work, env=env, check=True,
                       timeout=60)
        entry = harness.read(os.path.join(self.scratch.desktop, "Tool.desktop")).decode()
        self.assertIn("Name=Tool\n", entry)
        self.assertIn(self.scratch.work + "/app/tool", entry)


# The portable archive comes from the static build.
@harness.native_only
@harness.build_only(STATIC=True)
class PortableArchive(Package):
    def test_the_archive_holds_static_programs_that_run(self):
        archive = self.make_package()
        top = "pinlink-kovra-%s-linux-x86_64" % VERSION
        self.assertEqual(os.path.basename(archive), top + ".tar.gz")
        with tarfile.open(archive) as packed:
            names = packed.getnames()
            self.assertTrue(all(n == top or n.startswith(top + "/") for n in names), names)
            packed.extractall(self.scratch.root)
        folder = os.path.join(self.scratch.root, top)
        self.check_sums(folder, PROGRAMS + ("README.txt", "LICENSE"))
        self.assert_package_texts(folder, "LICENSE", b"\n")
        for name in PROGRAMS:
            described = check_output(["file", "-b", os.path.join(folder, name)]).decode()
            self.assertIn("statically linked", described, name)
        env = {"PATH": folder + ":/usr/bin:/bin", "HOME": self.scratch.home}
        subprocess.run(["kovra"], cwd=self.scratch.work, env=env, check=True, timeout=60)
        self.assert_marker(self.scratch.work)
        subprocess.run(["pinlink", "app;App.lnk"], cwd=self.scratch.work, env=env, check=True,
                       timeout=60)
        self.assertTrue(os.path.exists(os.path.join(self.scratch.desktop, "App.desktop")))

    def test_same_bytes_under_any_umask(self):
        self.check_same_bytes_under_any_umask()


# The .zip comes from the win32 build.
@harness.wine_only
class WindowsArchive(Package):
    FILES = ("kovra.exe", "pinlink.exe", "shortcut.exe", "pinlink.nsh", "README.txt", "LICENSE.txt")

    def unpack(self, *defines):
        """The package unpacked: its one top folder, named as the package."""
        archive = self.make_package(*defines)
        top = "pinlink-kovra-%s-win32" % VERSION
        self.assertEqual(os.path.basename(archive), top + ".zip")
        unpacked = os.path.join(self.scratch.root, "unpacked")
        check_output(["unzip", "-q", archive, "-d", unpacked])
        self.assertEqual(os.listdir(unpacked), [top])
        folder = os.path.join(unpacked, top)
        self.assertEqual(sorted(os.listdir(folder)), sorted(self.FILES + ("SHA256SUMS",)))
        self.check_sums(folder, self.FILES)
        # The sums in the line ends of the other texts, as Windows' tools read them.
        sums = harness.read(os.path.join(folder, "SHA256SUMS"))
        self.assertEqual(sums.count(b"\r\n"), len(self.FILES))
        self.assertEqual(sums.count(b"\n"), len(self.FILES))
        return folder

    def run_exe(self, folder, name, tail=b""):
        code = harness.run(name, tail, app=os.path.join(folder, name + ".exe"), cwd=self.scratch.work,
                           scratch=self.scratch)
        self.assertEqual(code, 0, name)

    def check_programs_run(self, folder):
        self.run_exe(folder, "kovra")
        self.assert_marker(self.scratch.work)
        # The suite's desktop is shared: a name of this test's own. pinlink
        # finds shortcut.exe beside itself.
        name = "Package %d.lnk" % os.getpid()
        link = os.path.join(self.scratch.desktop, name)
        self.addCleanup(lambda: os.path.exists(link) and os.remove(link))
        self.run_exe(folder, "pinlink", b"kovra.flg;" + name.encode())
        self.assertTrue(os.path.exists(link), "no link from pinlink and shortcut.exe")
        own = harness.system_path(os.path.join(self.scratch.work, "Own.lnk"))
        tool = subprocess.run(["wine", os.path.join(folder, "shortcut.exe"), "/A:C", "/T:C:\\x.exe",
                               "/F:" + own], env=harness.environment(self.scratch), timeout=120)
        self.assertEqual(tool.returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(self.scratch.work, "Own.lnk")))

    def test_the_zip_holds_the_programs_and_their_sums(self):
        folder = self.unpack()
        # Texts for Windows users: CRLF line ends, as Notepad of any version reads them.
        self.assert_package_texts(folder, "LICENSE.txt", b"\r\n")
        include = harness.read(os.path.join(SOURCE, "nsis", "pinlink.nsh"))
        self.assertEqual(harness.read(os.path.join(folder, "pinlink.nsh")),
                         include.replace(b"\n", b"\r\n"))
        for name in ("kovra", "pinlink", "shortcut"):
            exe = name + ".exe"
            built = harness.program(name)
            self.assertEqual(harness.read(os.path.join(folder, exe)), harness.read(built), exe)
        self.check_programs_run(folder)

    def test_same_bytes_under_any_umask(self):
        self.check_same_bytes_under_any_umask()

    def test_signed_programs_verify_and_still_run(self):
        keys = os.path.join(self.scratch.root, "keys")
        os.makedirs(keys)
        key, cert, p12, password = (os.path.join(keys, n) for n in ("key.pem", "cert.pem", "sign.p12", "pass"))
        with open(password, "w") as f:
            f.write("throwaway")
        check_output(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                      "-subj", "/CN=pinlink and kovra test signer", "-keyout", key, "-out", cert],
                     stderr=subprocess.DEVNULL)
        check_output(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                      "-passout", "file:" + password])
        folder = self.unpack("CPACK_SIGN_PKCS12=" + p12, "CPACK_SIGN_PASSWORD_FILE=" + password)
        for name in ("kovra", "pinlink", "shortcut"):
            with self.subTest(program=name):
                signed = os.path.join(folder, name + ".exe")
                report = check_output(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                      stderr=subprocess.STDOUT).decode()
                self.assertIn("Signature verification: ok", report)
                self.assertIn("Message digest algorithm  : SHA256", report)
                self.assertIn("Timestamp is not available", report)
                # The signature is over the built bytes: without it the file
                # is the unsigned program again, byte for byte.
                bare = os.path.join(self.scratch.root, name + ".unsigned.exe")
                check_output(["osslsigncode", "remove-signature", "-in", signed, "-out", bare])
                self.assertEqual(harness.read(bare), harness.read(harness.program(name)))
        self.run_exe(folder, "kovra")
        self.assert_marker(self.scratch.work)


if __name__ == "__main__":
    unittest.main()
