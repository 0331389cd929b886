# SPDX-License-Identifier: Zlib
"""The example installers as the programs' real clients, under Wine: the NSIS
installer run silently (/S) and the Windows Installer package installed by
msiexec without a user interface (/qn), each into each folder of one table,
twice over itself, then removed, then once more beside a user's own shortcut.

An install puts pinlink, kovra and the shortcut tool into the folder and runs
kovra and then pinlink from there, so the folder gets kovra's marker and the
desktop a shortcut to the installed kovra.exe whose working directory is the
folder (the NSIS one a second shortcut, by a whole name, in its Start-menu
folder). Each shortcut is read back twice: from the file by lnkinfo, and
through the shell's own link object. The product is listed by `wine
uninstaller --list`.

Removing the product must leave nothing of it (folders, shortcuts, marker,
entry). After the next install the user puts a shortcut of their own, to
another program, at the desktop shortcut's name; removing the product then
must leave it byte for byte as it was.

The module runs in a Wine prefix of its own: a silent NSIS uninstaller starts
again from a temporary copy and returns at once, so the test waits for it with
`wineserver -w`, which waits for every process of the prefix, and the suite's
shared one has other tests' processes.
"""

import getpass
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
import wine_prefix

pytestmark = harness.wine_only

EXAMPLES = os.path.join(harness.BUILD, "examples")
INSTALLERS = {
    "nsis": ("pinlink-kovra-setup.exe", ("makensis",)),
    "msi": ("pinlink-kovra.msi", ("wixl", "msibuild")),
}
PROGRAMS = ["pinlink.exe", "kovra.exe", "shortcut.exe"]
# What each installer leaves in its folder besides the programs.
OWN_FILES = {"nsis": ["kovra.flg", "uninstall.exe"], "msi": ["kovra.flg"]}
MARKER = b"kovra\r\n"
# What both installers ask pinlink for, the product's name (its folders and
# its entry among the installed programs) and the NSIS entry's key.
LINK = "Kovra Marker.lnk"
PRODUCT = "Pinlink Kovra Example"
ENTRY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT

# Install folders, below the test's scratch directory (None: the installer's
# own default, inside the prefix, with blanks). The last has blanks, a letter
# of code page 1252 and letters outside it. Their UTF-8 bytes are all
# characters of code page 1252 too, which lnkinfo's reading of the ANSI path
# below relies on.
FOLDERS = [None, "Tools", "My Tools ü 日本 Ω"]

# The Start-menu folder and the script of the NSIS installer whose folder
# variables end in a backslash: $DESKTOP\$0 with $0 empty, $SMPROGRAMS\App\,
# the removal of $DESKTOP\$0 (its exit code kept in codes.txt), then both with
# $0 set.
FOLDER_APP = "Folder Ends App"
NSIS_FOLDER_ENDS = r"""Unicode true
Name "Folder Ends"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent
InstallDir "$LOCALAPPDATA\Programs\Folder Ends"
Section
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\pinlink.exe"
  File "${PROGRAMS}\kovra.exe"
  File "${PROGRAMS}\shortcut.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  StrCpy $0 ""
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;$DESKTOP\$0"'
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;$SMPROGRAMS\${APP}\"'
  ExecWait '"$INSTDIR\shortcut.exe" /A:D /T:"$INSTDIR\kovra.exe" /F:"$DESKTOP\$0"' $1
  FileOpen $2 "$INSTDIR\codes.txt" w
  FileWrite $2 "$1"
  FileClose $2
  StrCpy $0 "${LINK}"
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;$DESKTOP\$0"'
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;$SMPROGRAMS\${APP}\$0"'
SectionEnd
"""

# The program that the user's own shortcut points at.
OTHER_PROGRAM = "C:\\windows\\notepad.exe"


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


def prefix_env():
    return wine_prefix.environment(os.environ["E2E_WINEPREFIX"], os.environ["E2E_WINEHOME"])


def wine(argv, timeout=300):
    """Runs a Wine program of the prefix without a launcher (no exact command
    line needed) and returns its standard output."""
    env = dict(prefix_env(), LC_ALL="C.UTF-8")
    return subprocess.run(["wine"] + argv, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, check=True, timeout=timeout).stdout


def wait_for_prefix():
    """Waits until every process of the prefix has ended."""
    subprocess.run(["wineserver", "-w"], env=prefix_env(), check=True, timeout=300)


def parse_reg(data):
    """The values of one key of a `reg export` file (UTF-16, the format of
    Windows' registry editor): a dict of name to text, or to a number for a
    DWORD."""
    values = {}
    for line in data.decode("utf-16").splitlines():
        if not line.startswith('"'):
            continue
        name, _, value = line[1:].partition('"=')
        if value.startswith("dword:"):
            values[name] = int(value[6:], 16)
        else:
            assert value.startswith('"') and value.endswith('"'), line
            values[name] = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return values


class OwnPrefix(harness.Case):
    """A Wine prefix of the class's own, made before its first test and
    ended after its last, with the desktop and user folder of its user."""

    @classmethod
    def setUpClass(cls):
        if not harness.WINE:
            return
        saved = {k: os.environ[k] for k in ("E2E_WINEPREFIX", "E2E_WINEHOME")}
        own = tempfile.mkdtemp(prefix="e2e-installers-")
        cls.addClassCleanup(shutil.rmtree, own, True)
        cls.addClassCleanup(os.environ.update, saved)
        prefix, home = os.path.join(own, "prefix"), os.path.join(own, "home")
        os.environ.update(E2E_WINEPREFIX=prefix, E2E_WINEHOME=home)
        # The new prefix's desktop folder leads to this one.
        os.makedirs(os.path.join(home, "Desktop"))
        cls.addClassCleanup(cls.end_prefix)
        subprocess.run(["wineboot", "--init"], env=prefix_env(), check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        wait_for_prefix()

    @staticmethod
    def end_prefix():
        subprocess.run(["wineserver", "-k"], env=prefix_env(), timeout=300)
        wait_for_prefix()

    def setUp(self):
        super().setUp()
        self.desktop = self.scratch.desktop
        users = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "users", getpass.getuser())
        self.user_folder = os.path.realpath(users)
        self.clear_desktop()
        self.addCleanup(self.clear_desktop)

    def clear_desktop(self):
        for name in os.listdir(self.desktop):
            os.remove(os.path.join(self.desktop, name))

    def user_path(self, *parts):
        """A folder of the prefix's user, as (host path, Windows path)."""
        host = os.path.join(self.user_folder, *parts)
        windows = "C:\\users\\%s\\%s" % (getpass.getuser(), "\\".join(parts))
        return host, windows

    def start_menu(self, *parts):
        """A folder of the user's Start menu, as (host path, Windows path)."""
        return self.user_path("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                              "Programs", *parts)

    def resolve(self, link):
        """The target and working directory through the shell's link object."""
        found = harness.read_link(link, self.scratch)
        return found["resolved"], found["folder"]

    def check_link(self, link, folder):
        """The shortcut points at kovra.exe in the folder (a Windows path) and
        works there, as lnkinfo and the shell's link object read it. Returns
        False where the tool's manifest keeps the paths from being checked."""
        # The tool reads its command line in the ANSI code page; unless its
        # manifest makes that UTF-8, letters beyond code page 1252 are lost.
        utf8 = declares_utf8(harness.program("shortcut"))
        if not utf8 and not folder.isascii():
            return False
        readers = [("lnkinfo", lnkinfo(link, "utf-8" if utf8 else "cp1252")),
                   ("the shell's link object", self.resolve(link))]
        # Windows compares paths without regard to case, and so do these.
        for reader, (found, working) in readers:
            self.assertEqual(found.casefold(), (folder + "\\kovra.exe").casefold(), (link, reader))
            self.assertEqual(working.casefold(), folder.casefold(), (link, reader))
        return True

    def put_users_own_link(self, link):
        """Puts at the shortcut's name one of the user's own, to another
        program; returns its bytes."""
        line = 'shortcut /A:C /T:"%s" /F:"%s"' % (OTHER_PROGRAM, harness.system_path(link))
        tool = harness.program("shortcut")
        self.assertEqual(run_exact(tool, line.encode(), self.scratch, self.scratch.root), 0)
        self.assertEqual(self.resolve(link)[0].casefold(), OTHER_PROGRAM.casefold())
        return harness.read(link)


class Installers(OwnPrefix):

    def installer(self, kind):
        name, builders = INSTALLERS[kind]
        path = os.path.join(EXAMPLES, name)
        if not os.path.exists(path):
            harness.require(*builders)
        self.assertTrue(os.path.exists(path), "the build made no " + path)
        return path

    def folder(self, kind, relative):
        """The install folder as (host path, Windows path), one for each
        installer; the default one, which both share, is removed before."""
        if relative is None:
            host, windows = self.user_path("AppData", "Local", "Programs", PRODUCT)
            shutil.rmtree(host, ignore_errors=True)
            return host, windows
        host = self.scratch.path(kind, relative)
        return host, harness.system_path(host)

    def menu_folder(self):
        return self.start_menu(PRODUCT)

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

    def system_program(self, name):
        return os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "windows", "system32", name)

    def msiexec(self):
        return self.system_program("msiexec.exe")

    def uninstall_package(self):
        line = 'msiexec /x "%s" /qn' % harness.system_path(self.installer("msi"))
        return run_exact(self.msiexec(), line.encode(), self.scratch, self.scratch.work)

    def installed_names(self):
        """The display names that `wine uninstaller --list` gives (its lines
        are key|||name)."""
        lines = wine(["uninstaller", "--list"]).decode("utf-8").splitlines()
        return [line.partition("|||")[2] for line in lines if "|||" in line]

    def nsis_entry(self):
        """The NSIS example's entry among the installed programs, as `reg
        export` writes it; None when there is none."""
        out = os.path.join(self.scratch.root, "entry.reg")
        env = dict(prefix_env(), LC_ALL="C.UTF-8")
        done = subprocess.run(["wine", "reg", "export", ENTRY, harness.system_path(out), "/y"],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=300)
        if done.returncode != 0:
            return None
        values = parse_reg(harness.read(out))
        os.remove(out)
        return values

    def links(self, kind):
        """The shortcuts this installer makes, as host paths."""
        made = [os.path.join(self.desktop, LINK)]
        if kind == "nsis":
            made.append(os.path.join(self.menu_folder()[0], LINK))
        return made

    def check_installed(self, kind, host, folder):
        """The folder holds the programs and one whole marker, and each
        shortcut stands, to the installed kovra.exe, working in the folder.
        Returns False where the shortcuts' paths could not be checked."""
        self.assertEqual(sorted(os.listdir(host)), sorted(PROGRAMS + OWN_FILES[kind]))
        self.assertEqual(harness.read(os.path.join(host, "kovra.flg")), MARKER)
        self.assertEqual(os.listdir(self.desktop), [LINK], "one shortcut and nothing beside it")
        if kind == "nsis":
            self.assertEqual(os.listdir(self.menu_folder()[0]), [LINK])
        return all([self.check_link(link, folder) for link in self.links(kind)])

    def check_listed(self, kind, folder):
        self.assertIn(PRODUCT, self.installed_names())
        if kind != "nsis":
            return
        uninstaller = '"%s\\uninstall.exe"' % folder
        entry = self.nsis_entry()
        self.assertEqual(
            {k: entry.get(k) for k in ("DisplayName", "Publisher", "UninstallString",
                                        "QuietUninstallString")},
            {"DisplayName": PRODUCT, "Publisher": PRODUCT, "UninstallString": uninstaller,
             "QuietUninstallString": uninstaller + " /S"})
        # The programs' own version, as their version record gives it.
        self.assertRegex(entry.get("DisplayVersion", ""), r"^\d+\.\d+\.\d+$")

    def start_shortcut(self, host):
        """Starts the shortcut as a double click does, through the shell:
        kovra writes a new marker in the install folder. Wine's shell gives
        no handle of the program it starts from a shortcut, so start's /wait
        returns at once and the marker is waited for."""
        marker = os.path.join(host, "kovra.flg")
        os.remove(marker)
        link = harness.system_path(os.path.join(self.desktop, LINK))
        line = b'cmd /c start /wait "" "%s"' % link.encode("utf-8")
        self.assertEqual(run_exact(self.system_program("cmd.exe"), line, self.scratch,
                                   self.scratch.root), 0)
        deadline = time.monotonic() + 60
        while not os.path.exists(marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(marker), "the shortcut did not start kovra there")
        # kovra writes the marker in two steps: both are waited for.
        while len(harness.read(marker)) < len(MARKER) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(harness.read(marker), MARKER)

    def uninstall(self, kind):
        """Removes the product as a deployment tool would, silently: the NSIS
        example through its own quiet command, from its entry, run by cmd. So
        the uninstaller starts by the path the entry gives, as the installer
        knew its folder: started by another form of that path (the Z: one of
        a folder on C:, as the launch fixture names a program), it would take
        that form for its folder, and the tool would find the shortcuts'
        targets to be other paths and leave them."""
        if kind == "msi":
            return self.uninstall_package()
        quiet = self.nsis_entry()["QuietUninstallString"]
        line = b'cmd /c "%s"' % quiet.encode("utf-8")
        code = run_exact(self.system_program("cmd.exe"), line, self.scratch, self.scratch.root)
        # The uninstaller has started its temporary copy and ended: the copy
        # does the work.
        wait_for_prefix()
        return code

    def check_removed(self, kind, host, own):
        """Nothing of the product is left; the desktop holds the user's own
        shortcut (own: its bytes) or nothing."""
        self.assertFalse(os.path.exists(host), "the install folder is left after removal")
        self.assertFalse(os.path.exists(self.menu_folder()[0]), "the Start-menu folder is left")
        self.assertNotIn(PRODUCT, self.installed_names())
        if kind == "nsis":
            self.assertIsNone(self.nsis_entry(), "the entry is left")
        if own is None:
            self.assertEqual(os.listdir(self.desktop), [], "the shortcut is left")
            return
        self.assertEqual(os.listdir(self.desktop), [LINK])
        self.assertEqual(harness.read(os.path.join(self.desktop, LINK)), own,
                         "the user's own shortcut changed")

    def install_and_remove(self, kind, relative):
        """Installs twice and removes the product, which takes its shortcuts;
        then installs again, replaces the desktop shortcut by the user's own
        and removes the product, which leaves the user's."""
        host, folder = self.folder(kind, relative)
        checked = True
        for attempt in ["first", "second"]:
            code = self.install(kind, None if relative is None else folder)
            self.assertEqual(code, 0, attempt + " install")
            checked = self.check_installed(kind, host, folder) and checked
        self.check_listed(kind, folder)
        # Wine keeps the target in the file only as the LinkInfo's ANSI path,
        # in the writer's code page, and its shell reads that back in its own
        # (1252) before it starts the target: a path beyond ASCII, written in
        # UTF-8, comes back garbled and nothing starts. The link object in
        # the resolve fixture, whose code page is UTF-8 too, reads it right.
        if checked and folder.isascii():
            self.start_shortcut(host)
        self.assertEqual(self.uninstall(kind), 0, "removal")
        self.check_removed(kind, host, None)

        self.assertEqual(self.install(kind, None if relative is None else folder), 0, "install")
        own = self.put_users_own_link(os.path.join(self.desktop, LINK))
        self.assertEqual(self.uninstall(kind), 0, "removal beside the user's shortcut")
        self.check_removed(kind, host, own)
        if not checked:
            self.skipTest("the shortcut tool's manifest does not declare UTF-8: "
                          "the shortcut's paths were not checked")

    def each_folder(self, kind):
        for relative in FOLDERS:
            with self.subTest(folder=relative):
                try:
                    self.install_and_remove(kind, relative)
                finally:
                    self.forget_product(kind)

    def test_the_nsis_installer_in_each_folder(self):
        self.each_folder("nsis")

    def test_the_windows_installer_package_in_each_folder(self):
        self.each_folder("msi")

    def beside_folders(self):
        """The shortcuts that a folder's name read as a file's would give:
        beside the desktop (in the user's folder, and beside the host folder
        it leads to) and beside the Start menu's Programs folder."""
        programs = self.user_path("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                  "Programs")[0]
        places = [(self.user_folder, "Desktop.lnk"),
                  (os.path.dirname(self.desktop), os.path.basename(self.desktop) + ".lnk"),
                  (programs, FOLDER_APP + ".lnk")]
        return [name for folder, name in places if name in os.listdir(folder)]

    def test_nsis_folder_variables_that_end_in_a_backslash(self):
        # $DESKTOP\$0 with $0 empty and $SMPROGRAMS\App\ name folders: no
        # shortcut beside them, and the removal of $DESKTOP\$0 is refused as a
        # folder (2), not misread (1). With $0 set, each lands where it says.
        harness.require("makensis")
        host = self.scratch.path("nsis-ends")
        script = self.scratch.path("ends.nsi")
        with open(script, "w", encoding="utf-8") as f:
            f.write(NSIS_FOLDER_ENDS)
        setup = self.scratch.path("ends-setup.exe")
        subprocess.run(["makensis", "-V2", "-WX", "-DPROGRAMS=" + os.path.join(EXAMPLES, "programs"),
                        "-DOUTFILE=" + setup, "-DLINK=" + LINK, "-DAPP=" + FOLDER_APP, script],
                       check=True, capture_output=True, timeout=300)
        menu = self.user_path("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                              "Programs", FOLDER_APP)[0]
        self.addCleanup(shutil.rmtree, menu, True)
        line = b"setup.exe /D=" + harness.system_path(host).encode()
        self.assertEqual(run_exact(setup, line, self.scratch, self.scratch.work), 0)
        self.assertEqual(self.beside_folders(), [])
        self.assertEqual(harness.read(os.path.join(host, "codes.txt")), b"2")
        self.assertEqual(os.listdir(self.desktop), [LINK])
        self.assertEqual(os.listdir(menu), [LINK])
        target = harness.system_path(host) + "\\kovra.exe"
        for link in [os.path.join(self.desktop, LINK), os.path.join(menu, LINK)]:
            self.assertEqual(self.resolve(link)[0].casefold(), target.casefold(), link)

    def test_an_msi_desktop_folder_and_an_empty_property(self):
        # The example package, its action asking for [DesktopFolder][LINKNAME]:
        # with LINKNAME empty the name is the desktop folder itself, and no
        # shortcut is made; with it set, the shortcut lands on the desktop.
        harness.require("wixl", "msibuild")
        package = self.scratch.path("ends.msi")
        shutil.copyfile(self.installer("msi"), package)
        action = '"[INSTALLDIR]pinlink.exe" "kovra.exe;[DesktopFolder][LINKNAME]"'
        subprocess.run(["msibuild", package, "-q",
                        "UPDATE CustomAction SET Target = '%s' WHERE Action = 'RunPinlink'" % action],
                       check=True, capture_output=True, timeout=300)
        host, folder = self.folder("msi", "Ends")
        self.addCleanup(self.forget_product, "msi")
        for name in ["", "Set Tool.lnk"]:
            with self.subTest(LINKNAME=name):
                line = 'msiexec /i "%s" /qn INSTALLDIR="%s"' % (harness.system_path(package), folder)
                if name:
                    line += ' LINKNAME="%s"' % name
                self.assertEqual(run_exact(self.msiexec(), line.encode(), self.scratch,
                                           self.scratch.work), 0)
                self.assertEqual(self.beside_folders(), [])
                self.assertEqual(os.listdir(self.desktop), [name] if name else [])
                if name:
                    self.assertEqual(self.resolve(os.path.join(self.desktop, name))[0].casefold(),
                                     (folder + "\\kovra.exe").casefold())
                line = 'msiexec /x "%s" /qn' % harness.system_path(package)
                self.assertEqual(run_exact(self.msiexec(), line.encode(), self.scratch,
                                           self.scratch.work), 0)
                self.clear_desktop()

    def forget_product(self, kind):
        """Leaves nothing of the product for the next folder after a failed
        one (after a removal above, this finds nothing)."""
        if kind == "msi":
            self.uninstall_package()
        else:
            subprocess.run(["wine", "reg", "delete", ENTRY, "/f"], env=prefix_env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
            shutil.rmtree(self.menu_folder()[0], ignore_errors=True)
        self.clear_desktop()


if __name__ == "__main__":
    unittest.main()
