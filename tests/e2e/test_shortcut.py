# SPDX-License-Identifier: Zlib
"""Our "shortcut" tool end to end: pinlink finds it by its bare name on the
search path and the shortcut appears on the desktop, natively as a desktop
entry in the scratch HOME's Desktop, under Wine as a Shell Link on the prefix
user's desktop, read back from the file. And the tool's own reports: a request
it does not understand or cannot carry out gives one line on stderr, a non-zero
exit code, and no file.
"""

import os
import stat
import unittest
import uuid

import harness
from shortcut_tool import (ICON, as_nobody, entry_mode, read_shell_link, run_tool, tool_dir,
                           tree)


class ThroughPinlink(harness.Case):
    def pinlink(self, tail):
        return harness.run("pinlink", tail, cwd=self.scratch.work, scratch=self.scratch,
                           path_dirs=[tool_dir()])

    def make_program(self, relative, mode=stat.S_IRWXU):
        path = self.scratch.path(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"#!/bin/sh\n")
        os.chmod(path, mode)
        return path

    # Desktop entries are the Linux side.
    @harness.native_only
    def test_the_entry_appears_on_the_desktop(self):
        work = self.scratch.work
        self.assertNotRegex(work, r'[ "$%\\`]', "the expected texts below assume a plain path")
        self.make_program("app/tool")
        self.make_program("app dir/$tool 100%")
        self.make_program("read me.txt", stat.S_IRUSR | stat.S_IWUSR)
        cases = [
            (b"app/tool;Tool.lnk", "Tool.desktop",
             "Type=Application\nName=Tool\nIcon=%s\nExec=\"%s/app/tool\"\nPath=%s/app\n"
             % (ICON, work, work)),
            (b"app dir/$tool 100%;My Tool.LNK", "My Tool.desktop",
             "Type=Application\nName=My Tool\nIcon=%s\nExec=env \"%s/app dir/\\\\$tool 100%%%%\"\n"
             "Path=%s/app dir\n" % (ICON, work, work)),
            (b"read me.txt;Read me", "Read me.desktop",
             "Type=Link\nName=Read me\nURL=file://%s/read%%20me.txt\n" % work),
            # An installer may make the shortcut before the program.
            (b"missing;Gone.lnk", "Gone.desktop",
             "Type=Application\nName=Gone\nIcon=%s\nExec=\"%s/missing\"\nPath=%s\n"
             % (ICON, work, work)),
        ]
        desktop = self.scratch.desktop
        for tail, name, body in cases:
            with self.subTest(tail=tail):
                self.assertEqual(self.pinlink(tail), 0)
                entry = os.path.join(desktop, name)
                self.assertEqual(harness.read(entry).decode(), "[Desktop Entry]\n" + body)
                self.assertEqual(stat.S_IMODE(os.stat(entry).st_mode), entry_mode())
                os.remove(entry)
                self.assertEqual(os.listdir(desktop), [], "only the entry, no temporary file")

    # Desktop entries are the Linux side.
    @harness.native_only
    def test_a_second_run_replaces_the_entry(self):
        self.make_program("one")
        self.make_program("two")
        for target in ["one", "two"]:
            self.assertEqual(self.pinlink(target.encode() + b";Tool.lnk"), 0)
        entry = harness.read(os.path.join(self.scratch.desktop, "Tool.desktop")).decode()
        self.assertIn('Exec="%s/two"\n' % self.scratch.work, entry)
        self.assertEqual(os.listdir(self.scratch.desktop), ["Tool.desktop"])

    # Shell Links are made by the Windows side.
    @harness.wine_only
    def test_the_shell_link_appears_on_the_desktop(self):
        # The Wine desktop is shared by the suite: names of this test's own.
        stem = "e2e-" + uuid.uuid4().hex[:8]
        self.make_program("app/tool.exe")
        self.make_program("app dir/my tool.exe")
        work = harness.system_path(self.scratch.work)
        cases = [
            (b"app\\tool.exe;" + stem.encode() + b"-Tool.lnk", stem + "-Tool.lnk",
             work + "\\app\\tool.exe", work + "\\app"),
            (b"app dir\\my tool.exe;" + stem.encode() + b" My Tool", stem + " My Tool.lnk",
             work + "\\app dir\\my tool.exe", work + "\\app dir"),
        ]
        for tail, name, target, folder in cases:
            with self.subTest(tail=tail):
                link = os.path.join(self.scratch.desktop, name)
                self.addCleanup(lambda path=link: os.path.exists(path) and os.remove(path))
                self.assertEqual(self.pinlink(tail), 0)
                self.assertTrue(os.path.exists(link), "no %s on the desktop" % name)
                found, working = read_shell_link(link)
                self.assertEqual(found.lower(), target.lower())
                self.assertEqual(working.lower(), folder.lower())

    # Shell Links are made by the Windows side.
    @harness.wine_only
    def test_a_second_run_replaces_the_shell_link(self):
        name = "e2e-%s.lnk" % uuid.uuid4().hex[:8]
        link = os.path.join(self.scratch.desktop, name)
        self.addCleanup(lambda: os.path.exists(link) and os.remove(link))
        for target in [b"one.exe", b"two.exe"]:
            self.make_program(target.decode())
            self.assertEqual(self.pinlink(target + b";" + name.encode()), 0)
        found, _ = read_shell_link(link)
        expected = harness.system_path(self.scratch.path("two.exe"))
        self.assertEqual(found.lower(), expected.lower())

    def test_requests_the_tool_refuses_leave_nothing(self):
        # An empty name leaves the shortcut file as the desktop folder and a
        # separator, which names no file: the tool refuses the request rather
        # than write its shortcut somewhere else, and pinlink still ends with 0.
        # So does a name that ends in a separator, a folder's name, also where
        # a caller's folder variable leaves its backslash before the closing
        # mark ("$DESKTOP\Apps\"): no Apps.lnk beside the folder Apps.
        self.make_program("app/tool")
        os.makedirs(os.path.join(self.scratch.desktop, "Apps"), exist_ok=True)
        places = sorted({self.scratch.work, self.scratch.home, self.scratch.desktop})
        before = [tree(p) for p in places]
        folders = ([b'"app\\tool;Apps\\"', b'"app\\tool;Apps/"'] if harness.WINE
                   else [b'"app/tool;Apps/"'])
        for tail in [b"app\\tool;" if harness.WINE else b"app/tool;", b";"] + folders:
            with self.subTest(tail=tail):
                self.assertEqual(self.pinlink(tail), 0)
                self.assertEqual([tree(p) for p in places], before)


class CommandLine(harness.Case):
    def test_the_tool_reads_its_command_line_by_the_windows_rules(self):
        # pinlink doubles a backslash that stands before a closing quotation
        # mark, so that it stays a backslash: on Windows the tool gets the
        # folder itself, natively a folder whose name ends in a backslash.
        folder = self.scratch.path("docs dir" if harness.WINE else "docs dir\\")
        os.makedirs(folder)
        links = os.path.join(self.scratch.root, "links")
        os.makedirs(links)
        target = harness.system_path(folder).rstrip("\\")
        line = b'shortcut /A:C /T:"%s\\\\" /F:"%s%sDocs.lnk"' % (
            target.encode(), harness.system_path(links).encode(),
            b"\\" if harness.WINE else b"/")
        self.assertEqual(harness.run("shortcut", line=line, cwd=self.scratch.work,
                                     scratch=self.scratch), 0)
        if harness.WINE:
            found, working = read_shell_link(os.path.join(links, "Docs.lnk"))
            self.assertEqual(found.lower(), harness.system_path(folder).lower() + "\\")
            self.assertEqual(working.lower(), harness.system_path(folder).lower())
        else:
            entry = harness.read(os.path.join(links, "Docs.desktop")).decode()
            self.assertIn("URL=file://%s%%5C\n" % folder[:-1].replace(" ", "%20"), entry)


class Reports(harness.Case):
    """The tool run by itself, as a person or a script would run it."""

    def check_refused(self, args, code, words, prefix=(), tool=None):
        """The tool ends with `code` and one line on stderr that holds `words`,
        writes nothing on stdout, and leaves the scratch directory as it was."""
        before = tree(self.scratch.root)
        exit_code, lines, out = run_tool(args, self.scratch.work, prefix, tool=tool)
        self.assertEqual(exit_code, code, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("shortcut: "), lines[0])
        self.assertIn(words, lines[0])
        self.assertEqual(out, b"")
        self.assertEqual(tree(self.scratch.root), before)

    def path(self, *parts):
        return harness.system_path(os.path.join(self.scratch.root, *parts))

    def test_requests_it_does_not_understand(self):
        file = "/F:" + self.path("home", "Desktop", "Tool.lnk")
        cases = [
            ([], "missing /A:"),
            (["/A:X", "/T:t", file], "unknown action /A:X (/A:C creates, /A:D removes)"),
            (["/A:C", file], "missing /T:"),
            (["/A:C", "/T:", file], "missing /T:"),
            (["/A:C", "/T:t"], "missing /F:"),
            (["/A:C", "/T:t", file, "/Z:1"], "unknown switch /Z:"),
            (["/A:C", "/T:t", "/T:u", file], "switch /T: given twice"),
            (["A:C", "/T:t", file], 'unexpected argument "A:C"'),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                self.check_refused(args, 1, words)

    def test_shortcuts_it_cannot_make(self):
        # A folder that is missing, and a file where the folder should be.
        with open(os.path.join(self.scratch.root, "file"), "wb"):
            pass
        for folder in [("missing",), ("file",), ("missing", "deeper")]:
            with self.subTest(folder=folder):
                file = self.path(*folder, "Tool.lnk")
                where = ("\\" if harness.WINE else "/").join(folder)
                self.check_refused(["/A:C", "/T:t", "/F:" + file], 2, where)

    def test_names_no_user_meant(self):
        # Names that Windows forbids, where a colon would make a hidden stream,
        # and a name that is only the ending: refused on both sides.
        desktop = self.path("home", "Desktop")
        separator = "\\" if harness.WINE else "/"
        forbidden = "holds a character Windows forbids"
        cases = [(name, forbidden) for name in
                 ["Tool.lnk:x", "a<b.lnk", "a>b.lnk", "a|b.lnk", "a?b.lnk", "a*b.lnk", "a\x01b"]]
        cases += [(".lnk", "only the ending"), (".LNK", "only the ending"),
                  ("", "has no name"), ("C:Tool.lnk", "drive-relative")]
        if not harness.WINE:
            cases.append((".desktop", "only the ending"))
        for name, words in cases:
            with self.subTest(name=name):
                self.check_refused(["/A:C", "/T:t", "/F:" + desktop + separator + name], 2, words)

    # Desktop entries are the Linux side.
    @harness.native_only
    def test_a_file_that_is_no_entry_stays_as_it_is(self):
        entry = os.path.join(self.scratch.home, "Desktop", "Tool.desktop")
        for text in [b"the user's own notes\n", b"", b"\n# [Desktop Entry]\nx\n", b"\x00" * 9]:
            with self.subTest(text=text):
                with open(entry, "wb") as f:
                    f.write(text)
                self.check_refused(["/A:C", "/T:t", "/F:" + os.path.dirname(entry) + "/Tool.lnk"],
                                   2, "not a desktop entry")
                self.assertEqual(harness.read(entry), text)
        # An entry is replaced, comments and blank lines before its group
        # included.
        with open(entry, "wb") as f:
            f.write(b"# mine\n\n[Desktop Entry]\nType=Link\n")
        code, lines, _ = run_tool(["/A:C", "/T:t", "/F:" + os.path.dirname(entry) + "/Tool.lnk"],
                                  self.scratch.work)
        self.assertEqual((code, lines), (0, []))
        self.assertIn(b"\nType=Application\n", harness.read(entry))

    # Wine lets root write anywhere; the native run covers this.
    @harness.native_only
    def test_a_desktop_it_may_not_write_to(self):
        prefix = as_nobody()
        if prefix is None:
            self.skipTest("running as root with no unprivileged user to run the tool as")
        # The unprivileged user must reach the scratch folders and the tool.
        for d in [self.scratch.root, self.scratch.home, self.scratch.work]:
            os.chmod(d, 0o755)
        tool = harness.copy_for_others(self.scratch, "shortcut")
        code, lines, _ = run_tool([], self.scratch.work, prefix, tool=tool)
        if code != 1:
            self.skipTest("the unprivileged user cannot run the built tool: %s" % lines)
        desktop = os.path.join(self.scratch.home, "Desktop")
        os.chmod(desktop, 0o555)
        self.check_refused(["/a:c", "/t:" + self.scratch.work, "/f:" + desktop + "\\Tool.lnk"],
                           2, "Permission denied", prefix=prefix, tool=tool)

if __name__ == "__main__":
    unittest.main()
