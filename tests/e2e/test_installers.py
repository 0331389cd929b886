# SPDX-License-Identifier: Zlib
"""The example installers as the programs' real clients, under Wine: the NSIS
installer run silently (/S) and the Windows Installer package installed by
msiexec without a user interface (/qn). Each puts pinlink, kovra and the
shortcut tool into the install folder and runs kovra and then pinlink from
there, so the folder gets kovra's marker and the desktop a shortcut to the
installed kovra.exe whose working directory is the install folder. The
shortcut is read back twice: from the file by lnkinfo, and through the shell's
own link object. Each installer installs twice over itself, into each folder
of one table.
"""

import getpass
import os
import shutil
import subprocess
import time
import unittest

import harness

EXAMPLES = os.path.join(harness.BUILD, "examples")
INSTALLERS = {
    "nsis": ("pinlink-kovra-setup.exe", ("makensis",)),
    "msi": ("pinlink-kovra.msi", ("wixl", "msibuild")),
}
PROGRAMS = ["pinlink.exe", "kovra.exe", "shortcut.exe"]
MARKER = b"kovra\r\n"
# What both installers ask pinlink for, and the folder each installs into
# when it is given none (%LOCALAPPDATA%\Programs\...).
LINK = "Kovra Marker.lnk"
DEFAULT_FOLDER = "Pinlink Kovra Example"

# Install folders, below the test's scratch directory (None: the installer's
# own default, inside the prefix). The last has blanks, a letter of code page
# 1252 and letters outside it. Their UTF-8 bytes are all characters of code
# page 1252 too, which lnkinfo's reading of the ANSI path below relies on.
FOLDERS = [None, "Tools", "My Tools ü 日本 Ω"]


def run_exact(app, line, scratch, cwd):
    """Runs a Windows program (a host path) with an exact command line through
    the launch fixture and returns its exit code."""
    return harness.run(None, line=line, app=app, scratch=scratch, cwd=cwd, timeout=300)


def declares_utf8(program):
    """Whether a Windows program's manifest makes UTF-8 its ANSI code page."""
    return b">UTF-8</activeCodePage>" in harness.read(program)


def lnkinfo(link, code_page):
    """The target and working directory of a Shell Link as lnkinfo reads
    them. The target comes from the LinkInfo's local path, which the writer
    stores in its ANSI code page; lnkinfo shows it in code page 1252, so it is
    turned back into those bytes and read in the writer's code page."""
    harness.require("lnkinfo")
    done = subprocess.run(["lnkinfo", link], capture_output=True, check=True, timeout=60,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))
    fields = {}
    for line in done.stdout.decode("utf-8").splitlines():
        name, colon, value = line.strip().partition(":")
        if colon:
            fields.setdefault(name.strip(), value.strip())
    target = fields.get("Local path", "").encode("cp1252").decode(code_page)
    return target, fields.get("Working directory")


class Installers(harness.Case):
    def setUp(self):
        super().setUp()
        if not harness.WINE:
            self.skipTest("the installers are Windows programs")
        self.desktop = self.scratch.desktop
        self.forget_link()
        self.addCleanup(self.forget_link)

    def forget_link(self):
        link = os.path.join(self.desktop, LINK)
        if os.path.exists(link):
            os.remove(link)

    def installer(self, kind):
        name, builders = INSTALLERS[kind]
        path = os.path.join(EXAMPLES, name)
        if not os.path.exists(path):
            harness.require(*builders)
        self.assertTrue(os.path.exists(path), "the build made no " + path)
        return path

    def folder(self, kind, relative):
        """The install folder as a host path, one for each installer; the
        default one, which both share, is removed before and after."""
        if relative is not None:
            return self.scratch.path(kind, relative)
        users = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "users")
        local = os.path.join(users, getpass.getuser(), "AppData", "Local")
        path = os.path.join(local, "Programs", DEFAULT_FOLDER)
        shutil.rmtree(path, ignore_errors=True)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def windows_folder(self, relative, host):
        if relative is not None:
            return harness.system_path(host)
        return "C:\\users\\%s\\AppData\\Local\\Programs\\%s" % (getpass.getuser(), DEFAULT_FOLDER)

    def install(self, kind, folder):
        """Runs one install into the folder (None: the default); returns the
        installer's own exit code."""
        setup = self.installer(kind)
        if kind == "nsis":
            # /D= comes last and takes the rest of the line, blanks included.
            line = b"setup.exe /S" + (b"" if folder is None else b" /D=" + folder.encode())
            return run_exact(setup, line, self.scratch, self.scratch.work)
        line = 'msiexec /i "%s" /qn' % harness.system_path(setup)
        if folder is not None:
            line += ' INSTALLDIR="%s"' % folder
        return run_exact(self.msiexec(), line.encode(), self.scratch, self.scratch.work)

    def msiexec(self):
        return os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "windows", "system32",
                            "msiexec.exe")

    def uninstall_package(self):
        line = 'msiexec /x "%s" /qn' % harness.system_path(self.installer("msi"))
        return run_exact(self.msiexec(), line.encode(), self.scratch, self.scratch.work)

    def resolve(self, link):
        """The target and working directory through the shell's link object."""
        found = harness.read_link(link, self.scratch)
        return found["resolved"], found["folder"]

    def check_installed(self, host, folder):
        """The folder holds the programs and one whole marker, and the desktop
        one shortcut of this name, to the installed kovra.exe, working in the
        folder. Returns False where the shortcut's paths could not be checked."""
        self.assertEqual(sorted(os.listdir(host)), sorted(PROGRAMS + ["kovra.flg"]))
        self.assertEqual(harness.read(os.path.join(host, "kovra.flg")), MARKER)
        self.assertEqual(self.links(), [LINK], "one shortcut and nothing beside it")
        # The tool reads its command line in the ANSI code page; unless its
        # manifest makes that UTF-8, letters beyond code page 1252 are lost.
        utf8 = declares_utf8(os.path.join(host, "shortcut.exe"))
        if not utf8 and not folder.isascii():
            return False
        link = os.path.join(self.desktop, LINK)
        target = folder + "\\kovra.exe"
        readers = [("lnkinfo", lnkinfo(link, "utf-8" if utf8 else "cp1252")),
                   ("the shell's link object", self.resolve(link))]
        # Windows compares paths without regard to case, and so do these.
        for reader, (found, working) in readers:
            self.assertEqual(found.casefold(), target.casefold(), reader)
            self.assertEqual(working.casefold(), folder.casefold(), reader)
        return True

    def start_shortcut(self, host):
        """Starts the shortcut as a double click does, through the shell:
        kovra writes a new marker in the install folder. Wine's shell gives
        no handle of the program it starts from a shortcut, so start's /wait
        returns at once and the marker is waited for."""
        marker = os.path.join(host, "kovra.flg")
        os.remove(marker)
        cmd = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "windows", "system32",
                           "cmd.exe")
        link = harness.system_path(os.path.join(self.desktop, LINK))
        line = b'cmd /c start /wait "" "%s"' % link.encode("utf-8")
        self.assertEqual(run_exact(cmd, line, self.scratch, self.scratch.root), 0)
        deadline = time.monotonic() + 60
        while not os.path.exists(marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(marker), "the shortcut did not start kovra there")
        # kovra writes the marker in two steps: both are waited for.
        while len(harness.read(marker)) < len(MARKER) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(harness.read(marker), MARKER)

    def links(self):
        """This installer's names on the shared desktop."""
        return [n for n in os.listdir(self.desktop) if n.lower().startswith("kovra")]

    def install_twice(self, kind, relative):
        host = self.folder(kind, relative)
        folder = self.windows_folder(relative, host)
        checked = True
        for attempt in ["first", "second"]:
            code = self.install(kind, None if relative is None else folder)
            self.assertEqual(code, 0, attempt + " install")
            checked = self.check_installed(host, folder) and checked
        # Wine keeps the target in the file only as the LinkInfo's ANSI path,
        # in the writer's code page, and its shell reads that back in its own
        # (1252) before it starts the target: a path beyond ASCII, written in
        # UTF-8, comes back garbled and nothing starts. The link object in
        # the resolve fixture, whose code page is UTF-8 too, reads it right.
        if checked and folder.isascii():
            self.start_shortcut(host)
        if kind == "msi":
            # The package removes what the programs made as well: the marker,
            # so that the folder goes too, and the shortcut.
            self.assertEqual(self.uninstall_package(), 0, "removal")
            self.assertFalse(os.path.exists(host), "the install folder is left after removal")
            self.assertEqual(self.links(), [])
        if not checked:
            self.skipTest("the shortcut tool's manifest does not declare UTF-8: "
                          "the shortcut's paths were not checked")

    def test_each_installer_into_each_folder_twice(self):
        for kind in INSTALLERS:
            if kind == "msi":
                # A package that an interrupted run of this build left
                # installed would make the first install below a repair.
                self.uninstall_package()
            for relative in FOLDERS:
                with self.subTest(installer=kind, folder=relative):
                    try:
                        self.install_twice(kind, relative)
                    finally:
                        # No product left installed for the next folder (after
                        # a removal above, this one finds none).
                        if kind == "msi":
                            self.uninstall_package()
                self.forget_link()


if __name__ == "__main__":
    unittest.main()
