# SPDX-License-Identifier: Zlib
"""The examples of README.md, docs/command.md and the packages' README.txt,
read from the documents and checked as they are written.

- Every fenced block of commands runs: a Windows one from a .bat file under
  Wine's cmd, which hands a program its line as written (`wine cmd /c '<line>'`
  would re-quote its quotation marks), a Linux one under sh.
- Every request form that the text shows runs through pinlink.
- The paths and names that the text shows as a rule are rows of
  tests/cases/commandline.tsv, which test_compose runs on both sides; their
  outcome in the text is the table's model of the command.
- What cannot run here is listed in UNCHECKED with the reason.

A block or an example that is none of these fails the test, so an edit of the
documents is caught. Natively the examples' install folder /opt/app, the
.deb's /usr/libexec/pinlink-kovra/ and the tarball's folder stand for one
scratch folder that holds the programs as the tarball does: nothing is
installed on the machine."""

import getpass
import os
import re
import shutil
import subprocess
import unittest

import commandline
import harness

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = "README.md"
COMMAND = "docs/command.md"
FENCE = re.compile(r"^( *)```(\w*)\n(.*?)^\1```$", re.M | re.S)

# Blocks and inline examples that run nowhere here, by a piece of their text.
UNCHECKED = {
    "bash tools/demo.sh --desktop": "it draws Wine's desktop on a virtual screen for "
                                    "docs/desktop.png, which no suite makes",
    "bash tools/demo.sh": "the README's first commands: test_setup runs the demo; the test "
                          "command runs every suite, this one among them",
    "pinlink \"target;name\"": "the two programs' forms, which the examples below fill in",
    "[Environment]::GetFolderPath": "PowerShell, which Debian has not",
    "sudo apt install": "it installs the .deb on the machine; test_package unpacks it instead",
    "setup.exe /S": "NSIS's reading of its own switch, measured by hand under Wine 8; "
                    "test_installers installs with the form that works, /D= last and unquoted",
    "pinlink \"beacon.exe;Beacon.lnk\"": "the picture's command, which tools/demo.sh --desktop runs",
    "pinlink.exe<TAB>\"kovra.exe;Tab.lnk\"": "a batch line with a tab: test_compose runs it",
    "/srv/in\"stall": "a folder with a quotation mark: test_compose runs pinlink in such folders",
    "/T:\"/srv/in\\\"stall/kovra\"": "the command from such a folder: test_compose checks it",
    "bash tools/setup.sh test --list": "test_setup counts its packages against the README",
    "bash tools/release.sh": "it builds the three release packages; test_package makes each one",
    "bash bench/run.sh": "the benchmark, which CI runs with --check",
}


def read(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


def blocks(text):
    """The fenced blocks of a Markdown text: (language, text without the
    fence's indent)."""
    found = []
    for m in FENCE.finditer(text):
        indent = len(m.group(1))
        lines = [line[indent:] for line in m.group(3).splitlines()]
        found.append((m.group(2), "\n".join(lines) + "\n"))
    return found


def spans(text):
    """The inline code of a Markdown text outside its fenced blocks, each run
    of blanks and line ends as one blank."""
    return [" ".join(s.split()) for s in re.findall(r"`([^`\n]+(?:\n[^`\n]+)?)`", FENCE.sub("", text))]


def unchecked(text):
    return next((reason for key, reason in UNCHECKED.items() if key in text), None)


def shown_forms():
    """The request forms that the README says give the same shortcut."""
    sentence = re.search(r"Quotation marks only group.*?give the same shortcut", read(README), re.S)
    assert sentence, "the README no longer shows the forms of a request"
    return spans(sentence.group(0))


def nsis_blocks():
    """The README's two NSIS blocks: the install section's lines and the
    uninstall section."""
    found = [text for lang, text in blocks(read(README)) if lang == "nsis"]
    assert len(found) == 2 and 'Section "Uninstall"' in found[1], found
    return found


def msi_rows(text):
    """The custom actions of type 1122 in a block of Windows Installer rows:
    (action, target), the target up to the row's condition or the next row."""
    text = " ".join(text.split())
    return re.findall(r"(\w+) 1122 INSTALLDIR (.+?)(?= REMOVE~=| \w+ 1122 |$)", text)


def side_blocks(lang):
    """The README's blocks of one side by their role: the script that installs,
    the question to the tool and the removal."""
    roles = {}
    for block_lang, text in blocks(read(README)):
        if block_lang != lang or unchecked(text):
            continue
        role = "removal" if "/A:D" in text else "ask" if "/A:C" in text else "script"
        assert role not in roles, "two %s blocks of %s in the README" % (role, lang)
        roles[role] = text
    return roles


# The forms of a path or a name that the README and docs/command.md show in
# their rules, each with the row of commandline.tsv that runs it.
DESKTOP_VARIABLE = ("an installer's desktop folder and an empty variable ($DESKTOP\\$0): the folder, "
                    "which the tool refuses")
TABLE = {
    "C:\\…": "a whole path is used as given",
    "C:/…": "a whole name with forward slashes",
    "X:\\...": "a whole path is used as given",
    "X:/...": "a whole path with forward slashes",
    "\\\\server\\share\\…": "a share",
    "\\\\server\\share\\...": "a share",
    "//server/share/...": "a share with forward slashes",
    "//...": "a whole name on a share with forward slashes",
    "\\\\?\\…": "a whole name as a device path",
    "\\\\?\\...": "a device path",
    "/…": "a whole name is used as given",
    "\\app\\x.exe": "a rooted target goes on the directory's drive",
    "/app/x.exe": "a rooted target with a forward slash",
    "D:x.exe": "a drive-relative target on another drive starts at its root",
    "app\\tool.exe": "worked example",
    "Apps\\Tool.lnk": "a name in a desktop subfolder, joined as given",
    "\\x\\Tool.lnk": "a rooted name is joined to the desktop",
    "D:Tool.lnk": "a drive-relative name is joined to the desktop",
    "..\\": "a name that leaves the desktop, joined as given",
    "back\\slash": "a drive path is a name here, joined",
    "\\usr\\bin\\true": "a drive path is a name here, joined",
    "docs\\;Docs.lnk": "a target ending in a backslash",
    "\"docs\\\";…":
        "a quoted target ending in a backslash leaves the group open: the backslash is the folder's own",
    "\"docs\\\\\";…": "a quoted target ending in two backslashes keeps one",
    "\"kovra.exe;$DESKTOP\\$0\"": DESKTOP_VARIABLE,
    "\"$DESKTOP\\$0\"": DESKTOP_VARIABLE,
    "\"kovra.exe;C:\\Users\\me\\Desktop\\\"": DESKTOP_VARIABLE,
    "\"$SMPROGRAMS\\App\\\"": "a Start-menu folder that ends in a backslash ($SMPROGRAMS\\App\\)",
    "\"[DesktopFolder]\"":
        "a folder variable and a name ([DesktopFolder][LINKNAME]) lands where it says",
    "\"[INSTALLDIR]\"": "an installer's own folder as the target (\"[INSTALLDIR];App.lnk\"): the folder, "
                       "its backslash kept",
    "a\\\"b": "one backslash before a quotation mark escapes it, and the mark is dropped",
    "a\\\\\"b": "two backslashes before a quotation mark give one",
    "\\\"kovra.exe\\\";\\\"My Tool.lnk\\\"": "the marks escaped as callers write them",
    # What the rules make of them.
    "<directory>\\app\\tool.exe": "worked example",
    "D:\\\\app\\tool.exe": "drive root with a request",
    "C:\\app\\x.exe": "a rooted target goes on the directory's drive",
    "<directory>\\x.exe": "a drive-relative target on the directory's drive, in either case",
    "X:\\x.exe": "a drive-relative target on another drive starts at its root",
    "a\\b": "two backslashes before a quotation mark give one",
    "/T:\"C:\\setup\\docs\\\\\"": "a target ending in a backslash",
    "C:\\setup\\docs\\": "a target ending in a backslash",
    "docs\\": "a quoted target ending in two backslashes keeps one",
    "C:\\Users\\me\\Desktop\\": DESKTOP_VARIABLE,
    "<desktop>\\D:Tool.lnk": "a drive-relative name is joined to the desktop",
    # The tool's own reading of its command line.
    "/T:\"C:\\App\\\" /F:\"C:\\d\\App.lnk\"":
        "an installer's folder property before a closing mark ([INSTALLDIR]): two switches",
    "C:\\App\\": "an installer's folder property before a closing mark ([INSTALLDIR]): two switches",
    "/T:\"C:\\App\\\\\" /F:\"C:\\d\\App.lnk\"":
        "the same folder with its backslash doubled, by the standard rules: the same target",
}


def is_example(span):
    """Whether inline code shows a path, a name, a request or a command, as
    opposed to a word, a switch or a file of this tree."""
    if re.fullmatch(r"[\w.-]+(/[\w.-]+)+|[\w.<>()-]+/?", span):
        return False
    if span in (";", "/", "\\", "\"", "\"\"", "\\\"", "/A:D", "/D=", "shortcut /A:D"):
        return False
    return re.search(r"[;\\/\"]", span) is not None or span.startswith(("pinlink", "shortcut"))


@harness.native_only
class Accounted(unittest.TestCase):
    def test_every_example_is_run_listed_in_the_table_or_unchecked(self):
        loose = []
        for lang, text in blocks(read(README)):
            if lang in ("bat", "sh") or unchecked(text):
                continue
            if lang == "nsis" and text in nsis_blocks() or lang == "text" and msi_rows(text):
                continue
            loose.append("README block %s: %s" % (lang, text.splitlines()[0]))
        forms = set(shown_forms())
        rows = {row.what for row in commandline.compositions() + commandline.tool_lines()}
        for name in (README, COMMAND):
            for span in spans(read(name)):
                if not is_example(span) or span in forms or unchecked(span) or span in TABLE:
                    continue
                if span in SHOWN_ELSEWHERE:
                    continue
                loose.append("%s: `%s`" % (name, span))
        self.maxDiff = None
        self.assertEqual(loose, [], "examples that no test runs: list them in %s" % __file__)
        self.assertEqual({what for what in TABLE.values()} - rows, set(), "rows not in the table")
        # And nothing listed here that the documents no longer show.
        shown = set(spans(read(README)) + spans(read(COMMAND)))
        texts = " ".join((read(README) + read(COMMAND)).split())
        stale = [key for key in TABLE.keys() | SHOWN_ELSEWHERE.keys() if key not in shown]
        stale += [key for key in UNCHECKED if key not in texts]
        self.assertEqual(stale, [], "listed in %s, shown in no document" % __file__)

    def test_the_readmes_installer_rows_are_the_example_packages(self):
        # The rows that examples/msi/add-actions.sh adds, which test_installers
        # installs and removes under Wine.
        script = " ".join(read("examples/msi/add-actions.sh").split())
        rows = [row for lang, text in blocks(read(README)) if lang == "text" for row in msi_rows(text)]
        self.assertEqual([action for action, _ in rows], ["RunKovra", "RunPinlink", "RemoveShortcut"])
        for action, target in rows:
            escaped = target.replace('"', '\\"')
            self.assertIn("VALUES ('%s', 1122, 'INSTALLDIR', '%s')" % (action, escaped), script)

    def test_the_tables_rows_give_what_the_documents_say(self):
        # "`docs\;Docs.lnk` gives `/T:"C:\setup\docs\\"`", and the pieces that
        # the Windows rules read: the model of the table's command.
        text = " ".join(read(COMMAND).split())
        pairs = re.findall(r"`([^`]*)` gives (?:the target )?`([^`]*)`", text)
        pairs += [(piece, outcome) for outcome, piece in
                  re.findall(r"gives `([^`]*)`, and so does `([^`]*)`", text)]
        self.assertGreater(len(pairs), 3, "docs/command.md shows no outcomes of its rules")
        for piece, outcome in pairs:
            if unchecked(piece):
                continue
            row = next(r for r in commandline.compositions() if r.what == TABLE[piece])
            if outcome.startswith("/T:"):
                command = commandline.command(row, cwd=b"C:\\setup", wine=True).decode()
                self.assertIn(outcome, command, piece)
            else:
                target = piece.rstrip("…").split(";")[0]
                got, _ = commandline.read_pieces(target.encode(), b"")
                self.assertEqual(got.decode(), outcome, piece)
                self.assertTrue(row.tail.decode().startswith(target), row)


# Inline examples whose command runs below or in the module named.
REFUSED = "what the tool refuses: test_shortcut and tests/shortcut/request_test.cpp"
SHOWN_ELSEWHERE = {
    "\\\\server\\share\\app\\x.exe": "a rooted target on a share: test_compose runs one",
    "pinlink ' kovra; x '": "a request from a shell with leading blanks: test_compose runs it",
    "\\\\server\\share": "the share of a directory: test_compose runs pinlink on one",
    "\\\\srv\\淺": "a share under code page 936: test_compose runs pinlink on it",
    "\"[INSTALLDIR]kovra.exe;Kovra.lnk\"": "a whole target from an installer: test_invocations",
    "\"$INSTDIR\\kovra.exe;Kovra.lnk\"": "a whole target from an installer: test_invocations",
    "%USERPROFILE%\\Desktop": "the Windows removal block",
    "/usr/libexec/pinlink-kovra/": "the Linux block of the question",
    "$DESKTOP\\Tool.lnk": "the NSIS blocks, built and run",
    "$SMPROGRAMS\\App\\Tool.lnk": "the NSIS blocks, built and run",
    "[DesktopFolder]Tool.lnk": "the Windows Installer row, which test_installers runs",
    "Tool.lnk:x": REFUSED,
    ".lnk": REFUSED,
    "< > | ? *": REFUSED,
    ": < > \" | ? *": REFUSED,
    "http://…": REFUSED,
    "app.exe:s": REFUSED,
    "C:\\Program Files\\Beacon": "the picture's folder",
    "C:\\ÐœÐ¾Ð¹ Tools\\kovra.exe": "what lnkinfo shows: test_installers reads it",
    "C:\\Мой Tools\\kovra.exe": "the target that lnkinfo misreads: test_installers",
    "C:\\My Folder": "NSIS's own reading of /D=",
    "C:\\": "where an action without a folder runs: test_installers",
    "C:\\kovra.exe": "where an action without a folder points: test_installers",
    "/tmp": "a shared folder: test_links",
    "...": REFUSED,
    "/usr/bin/pinlink": "the .deb's layout: test_package",
    "/usr/bin/kovra": "the .deb's layout: test_package",
    ".lnk.": REFUSED,
}


class Examples(harness.Case):
    """The README's script, the question to the tool and the removal of one
    side, in that order, then again with a user's own file at the name."""

    OWN = b"the user's own file\r\n"

    def run_block(self, text):
        """Runs a block; (exit code, what it printed)."""
        raise NotImplementedError

    def check_round(self):
        roles = self.roles
        self.assertEqual(sorted(roles), ["ask", "removal", "script"], roles)
        code, out = self.run_block(roles["script"])
        self.assertEqual(code, 0, out)
        self.assertEqual(harness.read(os.path.join(self.folder, "kovra.flg")), b"kovra\r\n")
        self.assert_shortcut(self.entry)
        # Asked again for the same shortcut, the tool finds it right and says nothing.
        code, out = self.run_block(roles["ask"])
        self.assertEqual((code, out.strip()), (0, b""))
        code, out = self.run_block(roles["removal"])
        self.assertEqual(code, 0, out)
        self.assertFalse(os.path.exists(self.entry), "the removal left the shortcut")
        # A user's own file at the name: the question says why in one line, and
        # neither it nor the removal changes the file.
        with open(self.entry, "wb") as f:
            f.write(self.OWN)
        code, out = self.run_block(roles["ask"])
        self.assertEqual(len(out.strip().splitlines()), 1, out)
        self.run_block(roles["removal"])
        self.assertEqual(harness.read(self.entry), self.OWN)


@harness.wine_only
class WindowsExamples(Examples):
    def setUp(self):
        super().setUp()
        drive_c = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c")
        self.folder = os.path.join(drive_c, "Program Files", "App")
        self.assertFalse(os.path.exists(self.folder), "the prefix has an App folder of its own")
        os.makedirs(self.folder)
        self.addCleanup(shutil.rmtree, self.folder, True)
        for name in ("pinlink", "kovra", "shortcut"):
            shutil.copy(harness.program(name), os.path.join(self.folder, name + ".exe"))
        shutil.copy(harness.program("kovra"), os.path.join(self.folder, "app.exe"))
        self.entry = os.path.join(self.scratch.desktop, "My App.lnk")
        self.assertFalse(os.path.exists(self.entry), "the suite's desktop holds My App.lnk")
        for name in ("My App.lnk", "My Tool.lnk"):
            link = os.path.join(self.scratch.desktop, name)
            self.addCleanup(lambda link=link: os.path.exists(link) and os.remove(link))
        self.roles = side_blocks("bat")

    def run_block(self, text):
        batch = os.path.join(self.scratch.root, "example.bat")
        with open(batch, "wb") as f:
            f.write(text.replace("\n", "\r\n").encode("utf-8"))
        done = subprocess.run(["wine", "cmd", "/c", harness.system_path(batch)], cwd=self.scratch.root,
                              env=harness.environment(self.scratch), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        # cmd echoes each line of a batch file after its prompt.
        said = [line for line in done.stdout.splitlines() if not re.match(rb"^[A-Za-z]:\\[^>]*>", line)]
        return done.returncode, b"\n".join(line for line in said if line.strip())

    def assert_shortcut(self, link, target="C:\\Program Files\\App\\app.exe"):
        read = harness.read_link(link, self.scratch)
        self.assertEqual((read["stored"], read["folder"]), (target, target.rsplit("\\", 1)[0]))

    def test_the_script_the_question_and_the_removal(self):
        self.check_round()

    def test_the_nsis_blocks_install_and_take_back(self):
        # The install block as a silent installer's section, with an
        # uninstaller, and the uninstall section as it is.
        harness.require("makensis")
        install, uninstall = nsis_blocks()
        build = os.path.join(self.scratch.root, "nsis")
        os.makedirs(build)
        for name in ("pinlink", "kovra", "shortcut"):
            shutil.copy(harness.program(name), os.path.join(build, name + ".exe"))
        folder = os.path.join(self.scratch.root, "Kovra")
        links = [os.path.join(self.scratch.desktop, "Kovra Marker.lnk"),
                 os.path.join(self.start_menu(), "Kovra", "Kovra Marker.lnk")]
        for link in links:
            self.assertFalse(os.path.exists(link), link)
            self.addCleanup(lambda link=link: os.path.exists(link) and os.remove(link))
        self.addCleanup(shutil.rmtree, os.path.dirname(links[1]), True)
        script = os.path.join(build, "readme.nsi")
        with open(script, "w", encoding="utf-8") as f:
            f.write('Unicode true\nSilentInstall silent\nRequestExecutionLevel user\nName "readme"\n'
                    'OutFile "readme-setup.exe"\nInstallDir "%s"\nSection\n%s'
                    '  WriteUninstaller "$INSTDIR\\uninstall.exe"\nSectionEnd\n%s'
                    % (harness.system_path(folder), install, uninstall))
        subprocess.run(["makensis", "-V2", "-WX", script], check=True, timeout=120,
                       stdout=subprocess.DEVNULL)
        setup = os.path.join(build, "readme-setup.exe")
        self.assertEqual(harness.run(None, line=b"readme-setup.exe", app=setup, scratch=self.scratch,
                                     cwd=build, timeout=120), 0)
        kovra = harness.system_path(os.path.join(folder, "kovra.exe"))
        self.assertEqual(harness.read(os.path.join(folder, "kovra.flg")), b"kovra\r\n")
        for link in links:
            self.assert_shortcut(link, kovra)
        # _?= runs the uninstaller in place, and waits for it.
        line = b"uninstall.exe /S _?=" + harness.system_path(folder).encode()
        self.assertEqual(harness.run(None, line=line, app=os.path.join(folder, "uninstall.exe"),
                                     scratch=self.scratch, cwd=folder, timeout=120), 0)
        self.assertEqual([link for link in links if os.path.exists(link)], [])
        self.assertFalse(os.path.exists(os.path.join(folder, "kovra.flg")))

    def start_menu(self):
        user = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "users", getpass.getuser())
        return os.path.join(os.path.realpath(user), "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs")

    def test_each_request_form_gives_the_same_shortcut(self):
        link = os.path.join(self.scratch.desktop, "My Tool.lnk")
        for form in shown_forms():
            with self.subTest(form):
                code, out = self.run_block('cd /d "C:\\Program Files\\App"\npinlink.exe %s\n' % form)
                self.assertEqual(code, 0, out)
                self.assert_shortcut(link, "C:\\Program Files\\App\\kovra.exe")
                os.remove(link)


@harness.native_only
class LinuxExamples(Examples):
    def setUp(self):
        super().setUp()
        harness.require("xdg-user-dir")
        self.folder = os.path.join(self.scratch.root, "opt", "app")
        os.makedirs(self.folder)
        for name in ("pinlink", "kovra", "shortcut"):
            shutil.copy(harness.program(name), self.folder)
        with open(os.path.join(self.folder, "app"), "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(os.path.join(self.folder, "app"), 0o755)
        self.entry = os.path.join(self.scratch.desktop, "My App.desktop")
        self.roles = side_blocks("sh")

    def here(self, text):
        """The text with the places of the programs made the scratch folder."""
        places = r"/usr/libexec/pinlink-kovra(?=/)|/path/to/pinlink-kovra-[^/ ]*-linux-x86_64|/opt/app"
        return re.sub(places, lambda m: self.folder, text)

    def run_block(self, text):
        env = {"PATH": self.folder + ":/usr/bin:/bin", "HOME": self.scratch.home}
        done = subprocess.run(["sh", "-c", self.here(text)], cwd=self.scratch.work, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=60)
        return done.returncode, done.stdout

    def assert_shortcut(self, entry, target=None):
        target = target or os.path.join(self.folder, "app")
        text = harness.read(entry).decode()
        self.assertIn('\nExec="%s"\n' % target, text)
        self.assertIn("\nPath=%s\n" % os.path.dirname(target), text)

    def test_the_script_the_question_and_the_removal(self):
        self.check_round()

    def test_each_request_form_gives_the_same_shortcut(self):
        entry = os.path.join(self.scratch.desktop, "My Tool.desktop")
        for form in shown_forms():
            with self.subTest(form):
                code = harness.run("pinlink", form.encode(), app=os.path.join(self.folder, "pinlink"),
                                   cwd=self.folder, scratch=self.scratch)
                self.assertEqual(code, 0)
                self.assert_shortcut(entry, os.path.join(self.folder, "kovra.exe"))
                os.remove(entry)

    def test_the_tarballs_readme_takes_the_shortcut_back(self):
        text = read("docs/package/README-linux.txt")
        lines = [line.strip() for line in text.splitlines() if "/A:D" in line and line.startswith("  ")]
        self.assertEqual(len(lines), 1, lines)
        code, out = self.run_block(self.roles["script"])
        self.assertEqual(code, 0, out)
        self.assert_shortcut(self.entry)
        self.assertEqual(self.run_block(lines[0]), (0, b""))
        self.assertFalse(os.path.exists(self.entry))


@harness.native_only
class PackagedReadme(unittest.TestCase):
    def test_the_zips_readme_takes_back_with_the_readmes_lines(self):
        # Its removal lines, from NSIS, a Windows Installer package and a
        # script, are the README's, which run in the tests named there.
        text = read("docs/package/README-windows.txt")
        shown = [line.strip() for line in text.splitlines() if "/A:D" in line and line.startswith("  ")]
        self.assertEqual(len(shown), 3, shown)
        readme = " ".join(read(README).split())
        for line in shown:
            self.assertIn(line, readme)


if __name__ == "__main__":
    unittest.main()
