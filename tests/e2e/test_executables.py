"""The Windows executables as files: what a loader and an installer see.

Reads the PE headers directly: machine, subsystem, security flags, exports,
imports, resources and size. Only meaningful for the win32 build."""

import struct
import unittest

import harness

IMPORTS = {
    "pinlink": {"KERNEL32.dll", "SHELL32.dll"},
    "kovra": {"KERNEL32.dll"},
}


class PeFile:
    def __init__(self, path):
        self.data = harness.read(path)
        (pe,) = struct.unpack_from("<I", self.data, 0x3C)
        assert self.data[pe:pe + 4] == b"PE\0\0"
        self.machine, sections, _, _, _, optsize, self.characteristics = struct.unpack_from(
            "<HHIIIHH", self.data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", self.data, opt)[0]
        self.entry = struct.unpack_from("<I", self.data, opt + 16)[0]
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", self.data, opt + 68)
        count = struct.unpack_from("<I", self.data, opt + 92)[0]
        self.directories = [struct.unpack_from("<II", self.data, opt + 96 + 8 * i)
                            for i in range(count)]
        self.sections = []
        table = opt + optsize
        for i in range(sections):
            name, vsize, va, rawsize, raw = struct.unpack_from("<8sIIII", self.data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), va, max(vsize, rawsize), raw))

    def offset(self, rva):
        for _, va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("rva %x outside every section" % rva)

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode()

    def exports(self):
        rva, size = self.directories[0]
        if size == 0:
            return []
        base = self.offset(rva)
        names, name_table = struct.unpack_from("<I", self.data, base + 24)[0], \
            struct.unpack_from("<I", self.data, base + 32)[0]
        functions = struct.unpack_from("<I", self.data, base + 20)[0]
        self.export_count = functions
        return [self.string(struct.unpack_from("<I", self.data, self.offset(name_table) + 4 * i)[0])
                for i in range(names)]

    def imports(self):
        rva, _ = self.directories[1]
        at, dlls = self.offset(rva), []
        while True:
            fields = struct.unpack_from("<IIIII", self.data, at)
            if fields == (0, 0, 0, 0, 0):
                return dlls
            dlls.append(self.string(fields[3]))
            at += 20

    def resources(self):
        """(type, id) -> bytes, for the first language of each resource."""
        rva, _ = self.directories[2]
        root = self.offset(rva)
        found = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, at + 16 + 8 * i)

        for kind, sub in entries(root):
            for ident, lang in entries(root + (sub & 0x7FFFFFFF)):
                _, leaf = next(entries(root + (lang & 0x7FFFFFFF)))
                data_rva, size = struct.unpack_from("<II", self.data, root + leaf)
                found[(kind, ident)] = self.data[self.offset(data_rva):self.offset(data_rva) + size]
        return found


@unittest.skipUnless(harness.WINE, "the Windows executables exist in the win32 build only")
class Executables(unittest.TestCase):
    def test_each_program_is_a_tiny_gui_executable_with_one_export(self):
        for name, imports in IMPORTS.items():
            with self.subTest(program=name):
                pe = PeFile(harness.program(name))
                self.assertEqual(pe.machine, 0x14C, "32-bit x86")
                self.assertEqual(pe.magic, 0x10B, "PE32")
                self.assertEqual(pe.subsystem, 2, "graphical subsystem")
                self.assertTrue(pe.dll_characteristics & 0x40, "ASLR (dynamic base)")
                self.assertTrue(pe.dll_characteristics & 0x100, "DEP (NX compatible)")
                self.assertEqual(pe.exports(), ["WINMAIN"])
                self.assertEqual(pe.export_count, 1)
                # No C or C++ runtime: nothing is imported but the system's own DLLs.
                self.assertEqual(set(pe.imports()), imports)
                self.assertLessEqual(len(pe.data), 8192)

    def test_each_program_carries_its_manifest_and_version_record(self):
        for name in IMPORTS:
            with self.subTest(program=name):
                resources = PeFile(harness.program(name)).resources()
                manifest = resources[(24, 1)].decode()
                self.assertIn('requestedExecutionLevel level="asInvoker"', manifest)
                self.assertIn("supportedOS", manifest)
                # Paths outside the legacy code page reach the programs and the
                # tool whole only when the ANSI calls speak UTF-8.
                self.assertIn('<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/'
                              'WindowsSettings">UTF-8</activeCodePage>', manifest)
                version = resources[(16, 1)]
                fields = version.decode("utf-16-le", errors="replace")
                self.assertIn("OriginalFilename", fields)
                self.assertIn(name + ".exe", fields)
                # Words that make Windows treat a program as an installer and
                # ask for elevation must stand nowhere in its version record.
                for word in ("setup", "install", "update", "patch", "upgrade"):
                    self.assertNotIn(word, fields.lower())


# The companion tool: built like the programs, but with an entry of its own
# and no export; the shell's link object lives in OLE32.
TOOL_IMPORTS = {"KERNEL32.dll", "SHELL32.dll", "ole32.dll"}


@unittest.skipUnless(harness.WINE, "the Windows executables exist in the win32 build only")
class ToolExecutable(unittest.TestCase):
    def setUp(self):
        self.pe = PeFile(harness.program("shortcut"))

    def test_the_tool_is_a_tiny_gui_executable_without_a_runtime(self):
        pe = self.pe
        self.assertEqual(pe.machine, 0x14C, "32-bit x86")
        self.assertEqual(pe.magic, 0x10B, "PE32")
        # Graphical, so that pinlink, which has no window, starts it without a
        # console window.
        self.assertEqual(pe.subsystem, 2, "graphical subsystem")
        self.assertTrue(pe.dll_characteristics & 0x40, "ASLR (dynamic base)")
        self.assertTrue(pe.dll_characteristics & 0x100, "DEP (NX compatible)")
        self.assertEqual(pe.exports(), [])
        # No C or C++ runtime, and no USER32.
        self.assertEqual(set(pe.imports()), TOOL_IMPORTS)
        text = [s for s in pe.sections if s[0] == ".text"][0]
        self.assertTrue(text[1] <= pe.entry < text[1] + text[2], "raw entry in the code")
        self.assertLessEqual(len(pe.data), 8192)

    def test_the_tool_carries_the_programs_manifest_and_a_version_record_of_its_own(self):
        resources = self.pe.resources()
        program = PeFile(harness.program("pinlink")).resources()
        self.assertEqual(resources[(24, 1)], program[(24, 1)], "the same manifest")
        self.assertIn("UTF-8</activeCodePage>", resources[(24, 1)].decode())
        fields = resources[(16, 1)].decode("utf-16-le", errors="replace")
        self.assertIn("OriginalFilename", fields)
        self.assertIn("shortcut.exe", fields)
        self.assertNotIn("pinlink", fields)
        for word in ("setup", "install", "update", "patch", "upgrade"):
            self.assertNotIn(word, fields.lower())


if __name__ == "__main__":
    unittest.main()
