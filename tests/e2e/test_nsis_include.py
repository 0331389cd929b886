# SPDX-License-Identifier: Zlib
"""pinlink.nsh in installers that makensis builds, run silently under Wine.

The test installer (nsis/include-test.nsi) calls every macro with fixed
values, in a Unicode and in an ANSI build, into a folder with a blank, a ";"
and letters beyond ASCII (for the ANSI one, of code page 1252 only: an ANSI
installer holds no others). It records each line that the macros write to
the details and, after each macro, whether the error flag, $0-$9, $OUTDIR
and the current directory are as they were. The install must leave both
shortcuts (the Start-menu one in a folder that was not there) pointing at the
installed kovra.exe and working in the folder, and nothing for the values
that the macros refuse. With a user's own shortcut put at the desktop
shortcut's name, the uninstall must leave that one byte for byte and take
the rest: the Start-menu shortcut and its folder, the programs, the marker
and the install folder.

A stand-in for the tool, ending with 1, 2 and another code, shows the
removal's command line and the line it writes for each answer. The minimal
example is installed and removed the same way, and its sections are the ones
that the documents show.
"""

import os
import shutil
import subprocess
import unittest

import harness
import test_installers as installers

pytestmark = harness.wine_only

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(HERE, "nsis", "include-test.nsi")
MINIMAL = os.path.join(SOURCE, "examples", "nsis", "pinlink-minimal.nsi")
# The build's folder with the programs and pinlink.nsh, as the zip has them.
PROGRAMS = os.path.join(installers.EXAMPLES, "programs")
PROGRAM_FILES = ["pinlink.exe", "kovra.exe", "shortcut.exe"]
LINK = "Include Test.lnk"
MENU = "Include Test Menu"

# (Unicode build, install folder, code page of its record).
BUILDS = [(True, "Pin Test; ü 日本 Ω", "utf-16"), (False, "Pin Test; é ß ü", "cp1252")]

# The line each macro writes, by the name that the test installer records
# its state under, in the order it calls them.
INSTALL = [
    ("install", ["pinlink.exe, kovra.exe and shortcut.exe are in {folder}"]),
    ("marker", ["kovra.flg is in {folder}"]),
    ("desktop", ["shortcut {desktop_link} to {folder}\\kovra.exe"]),
    ("menu", ["shortcut {menu_link} to {folder}\\kovra.exe"]),
    ("empty link", ["no shortcut: the link is empty"]),
    ("empty target", ["no shortcut: the target is empty"]),
    ("link ending in a separator", ['no shortcut: the link "{desktop}\\" ends in a separator']),
    ("target ending in a separator", ['no shortcut: the target "bin\\" ends in a separator']),
    ("whole target",
     ['no shortcut: the target "{folder}\\kovra.exe" is not relative to the install folder']),
    ("target with a semicolon", ['no shortcut: the target "a;b.exe" holds a ";"']),
    ("relative link", ['no shortcut: the link "Relative.lnk" is not a whole name']),
]
UNINSTALL = [
    ("desktop removal", ["{desktop_link} kept: not ours"]),
    ("menu removal", ["removed {menu_link}", "removed the empty folder {menu}"]),
    ("empty link removal", ["nothing removed: the link is empty"]),
    ("marker removal", ["removed {folder}\\kovra.flg"]),
    ("programs removal", ["removed pinlink.exe, kovra.exe and shortcut.exe from {folder}"]),
    ("removal without the tool", ["{menu_link} kept: the tool is missing"]),
]


def expected_record(calls, **paths):
    lines = []
    for name, said in calls:
        lines += ["Pinlink: " + line.format(**paths) for line in said]
        lines.append("state after %s: ok" % name)
    return lines


def makensis(script, outfile, *defines):
    harness.require("makensis")
    argv = ["makensis", "-V2", "-WX", "-DPROGRAMS=" + PROGRAMS, "-DOUTFILE=" + outfile]
    subprocess.run(argv + ["-D" + d for d in defines] + [script], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)


class Include(installers.OwnPrefix):
    def setUp(self):
        super().setUp()
        if not os.path.exists(os.path.join(PROGRAMS, "pinlink.nsh")):
            harness.require("makensis")
        self.addCleanup(self.clear_menu)

    def clear_menu(self):
        for name in (MENU, "Kovra"):
            host = self.start_menu(name)[0]
            if os.path.isdir(host):
                for entry in os.listdir(host):
                    os.remove(os.path.join(host, entry))
                os.rmdir(host)

    def install(self, setup, folder):
        """Runs the installer silently into the folder (a Windows path)."""
        # /D= comes last and takes the rest of the line, blanks and ";" included.
        line = b"setup.exe /S /D=" + folder.encode()
        self.assertEqual(installers.run_exact(setup, line, self.scratch, self.scratch.work), 0)

    def uninstall(self, host):
        """Runs the folder's uninstaller silently and waits for its copy,
        which does the work."""
        code = installers.run_exact(os.path.join(host, "uninstall.exe"), b"uninstall.exe /S",
                                    self.scratch, self.scratch.work)
        self.assertEqual(code, 0)
        installers.wait_for_prefix()

    def test_every_macro_in_unicode_and_ansi_installers(self):
        for unicode, name, code_page in BUILDS:
            with self.subTest(unicode=unicode):
                try:
                    self.every_macro(unicode, name, code_page)
                finally:
                    self.clear_desktop()
                    self.clear_menu()

    def every_macro(self, unicode, name, code_page):
        setup = os.path.join(self.scratch.root, "include-test-%s.exe" % unicode)
        record = os.path.join(self.scratch.root, "record-%s.txt" % unicode)
        makensis(SCRIPT, setup, "UNICODE=" + ("true" if unicode else "false"),
                 "LOG=" + harness.system_path(record))
        host = self.scratch.path(name)
        folder = harness.system_path(host)
        desktop = self.user_path("Desktop")[1]
        menu_host, menu = self.start_menu(MENU)
        paths = dict(folder=folder, desktop=desktop, desktop_link=desktop + "\\" + LINK,
                     menu=menu, menu_link=menu + "\\" + LINK)

        self.install(setup, folder)
        self.assertEqual(harness.read(record).decode(code_page).splitlines(),
                         expected_record(INSTALL, **paths))
        self.assertEqual(sorted(os.listdir(host)),
                         sorted(PROGRAM_FILES + ["kovra.flg", "uninstall.exe"]))
        self.assertEqual(harness.read(os.path.join(host, "kovra.flg")), installers.MARKER)
        # Nothing for the refused values: no link beside a folder, none elsewhere.
        self.assertEqual(os.listdir(self.desktop), [LINK])
        self.assertEqual(os.listdir(menu_host), [LINK])
        own_link = os.path.join(self.desktop, LINK)
        for link in (own_link, os.path.join(menu_host, LINK)):
            if not self.check_link(link, folder):
                self.skipTest("the shortcut tool's manifest does not declare UTF-8")

        own = self.put_users_own_link(own_link)
        os.remove(record)
        self.uninstall(host)
        self.assertEqual(harness.read(record).decode(code_page).splitlines(),
                         expected_record(UNINSTALL, **paths))
        self.assertEqual(os.listdir(self.desktop), [LINK])
        self.assertEqual(harness.read(own_link), own, "the user's own shortcut changed")
        self.assertFalse(os.path.exists(menu_host), "the Start-menu folder is left")
        self.assertFalse(os.path.exists(host), "the install folder is left")

    def test_each_answer_of_the_tool(self):
        """A stand-in tool in the install folder, ending with each code in
        turn: the removal starts it there with the target made whole and the
        link as given, and says what the answer means."""
        setup = os.path.join(self.scratch.root, "include-test.exe")
        record = os.path.join(self.scratch.root, "record.txt")
        makensis(SCRIPT, setup, "UNICODE=true", "LOG=" + harness.system_path(record))
        host = self.scratch.path("Pin Test; ü")
        folder = harness.system_path(host)
        desktop_link = self.user_path("Desktop")[1] + "\\" + LINK
        for code, said in [(1, "kept: not understood"), (2, "kept: not ours"),
                           (7, "kept: the tool ended with 7")]:
            with self.subTest(code=code):
                self.install(setup, folder)
                tool = os.path.join(host, "shortcut.exe")
                shutil.copy(harness.program("stand-in"), tool)
                with open(os.path.join(host, "shortcut.exit"), "w") as f:
                    f.write(str(code))
                os.remove(record)
                self.uninstall(host)
                lines = harness.read(record).decode("utf-16").splitlines()
                self.assertEqual(lines[:2], ["Pinlink: %s %s" % (desktop_link, said),
                                             "state after desktop removal: ok"])
                calls = harness.read(os.path.join(host, "shortcut.calls")).split(b"\n", 3)
                line = calls[3][:int(calls[2])].decode("utf-8")
                self.assertEqual(line, '"%s\\shortcut.exe" /A:D /T:"%s\\kovra.exe" /F:"%s"'
                                 % (folder, folder, desktop_link))
                shutil.rmtree(host)
                self.clear_desktop()
                self.clear_menu()

    def test_the_minimal_example(self):
        setup = os.path.join(installers.EXAMPLES, "pinlink-minimal-setup.exe")
        if not os.path.exists(setup):
            harness.require("makensis")
        host = self.scratch.path("Minimal Kovra")
        folder = harness.system_path(host)
        self.install(setup, folder)
        menu_host = self.start_menu("Kovra")[0]
        links = [os.path.join(self.desktop, "Kovra.lnk"), os.path.join(menu_host, "Kovra.lnk")]
        for link in links:
            self.assertTrue(self.check_link(link, folder))
        self.assertEqual(harness.read(os.path.join(host, "kovra.flg")), installers.MARKER)
        self.uninstall(host)
        self.assertEqual(os.listdir(self.desktop), [])
        self.assertFalse(os.path.exists(menu_host), "the Start-menu folder is left")
        self.assertFalse(os.path.exists(host), "the install folder is left")

    def test_the_documents_show_the_minimal_example(self):
        """The sections of the minimal example, line for line, in the zip's
        README.txt and in docs/installers.md."""
        lines = harness.read(MINIMAL).decode().splitlines()
        sections = lines[lines.index('Section "Install"'):]
        for document in ("docs/package/README-windows.txt", "docs/installers.md"):
            text = harness.read(os.path.join(SOURCE, document)).decode().splitlines()
            with self.subTest(document=document):
                found = [line.strip() for line in text]
                start = found.index(sections[0])
                self.assertEqual(found[start:start + len(sections)], [s.strip() for s in sections])


if __name__ == "__main__":
    unittest.main()
