# SPDX-License-Identifier: Zlib
"""The Windows executables as files: what a loader and an installer see.

Reads the PE headers directly: machine, subsystem, security flags, exports,
imports, resources and size. Only meaningful for the win32 build."""

import os
import struct
import unittest
from xml.etree import ElementTree

import harness

pytestmark = harness.wine_only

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


def header_fields(pe):
    """The optional header's version fields and the section table with each
    section's characteristics, read straight from the file."""
    data = pe.data
    (at,) = struct.unpack_from("<I", data, 0x3C)
    sections, optsize = struct.unpack_from("<H", data, at + 6)[0], struct.unpack_from("<H", data, at + 20)[0]
    opt = at + 24
    os_version, image_version, subsystem_version = (struct.unpack_from("<HH", data, opt + 40 + 4 * i)
                                                    for i in range(3))
    table = opt + optsize
    flags = {data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode():
             struct.unpack_from("<I", data, table + 40 * i + 36)[0] for i in range(sections)}
    return os_version, image_version, subsystem_version, flags


def project_version():
    """The project's version, as the build tree's cache holds it."""
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return [int(n) for n in line.split("=", 1)[1].strip().split(".")]
    raise AssertionError("no CMAKE_PROJECT_VERSION in the build tree's cache")


def version_record(pe):
    """The fixed part's four numbers (file and product version) and the string
    table of the version record."""
    record = pe.resources()[(16, 1)]
    fixed = record.index(struct.pack("<I", 0xFEEF04BD))
    ms, ls, pms, pls = struct.unpack_from("<IIII", record, fixed + 8)
    four = lambda high, low: (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    strings = {}
    text = record.decode("utf-16-le", errors="replace")
    for key in ("FileVersion", "ProductVersion", "ProductName", "InternalName", "LegalCopyright"):
        start = text.index(key + "\0") + len(key) + 1
        start += 1 if text[start] == "\0" else 0
        strings[key] = text[start:text.index("\0", start)]
    return four(ms, ls), four(pms, pls), strings


IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000
IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000
# Sections that hold constructors and initialisers, which nothing runs in a
# program without a run-time library.
INITIALISER_SECTIONS = {".ctors", ".dtors", ".init_array", ".fini_array", ".CRT", ".tls"}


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
                # The sizes have their budgets in one place, bench/run.sh.

    def test_each_program_carries_its_manifest_and_version_record(self):
        for name in IMPORTS:
            with self.subTest(program=name):
                resources = PeFile(harness.program(name)).resources()
                manifest = resources[(24, 1)].decode()
                self.assertIn('requestedExecutionLevel level="asInvoker"', manifest)
                # Embedded without its comments and blanks, it is still one
                # well-formed assembly that names each supported system.
                root = ElementTree.fromstring(manifest)
                self.assertEqual(root.tag, "{urn:schemas-microsoft-com:asm.v1}assembly")
                self.assertEqual(root.get("manifestVersion"), "1.0")
                supported = root.findall(".//{urn:schemas-microsoft-com:compatibility.v1}supportedOS")
                self.assertEqual(len(supported), 5)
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

    def test_sections_code_read_only_resources_and_no_initialisers(self):
        for name in IMPORTS:
            with self.subTest(program=name):
                _, _, _, flags = header_fields(PeFile(harness.program(name)))
                self.assertFalse(INITIALISER_SECTIONS & set(flags), sorted(flags))
                self.assertFalse(flags[".text"] & IMAGE_SCN_MEM_WRITE, "code is not writable")
                self.assertFalse(flags[".rsrc"] & IMAGE_SCN_MEM_WRITE, "resources are read-only")
                for section, bits in flags.items():
                    self.assertNotEqual(bits & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE),
                                        IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE,
                                        section + " is both writable and executable")

    def test_versions_agree_with_the_manifest_and_the_project(self):
        major, minor, patch = project_version()
        for name in IMPORTS:
            with self.subTest(program=name):
                pe = PeFile(harness.program(name))
                os_version, image_version, subsystem_version, _ = header_fields(pe)
                # The manifest's oldest supported system is Windows Vista, 6.0.
                self.assertIn("{e2011457-1546-43c5-a5fe-008deee3d3f0}", pe.resources()[(24, 1)].decode())
                self.assertEqual(subsystem_version, (6, 0))
                self.assertEqual(os_version, (6, 0))
                self.assertEqual(image_version, (major, minor))
                self.assertTrue(pe.dll_characteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE)
                file_version, product_version, strings = version_record(pe)
                four = (major, minor, patch, 0)
                self.assertEqual(file_version, four)
                self.assertEqual(product_version, four)
                self.assertEqual(strings["FileVersion"], "%d.%d.%d.0" % (major, minor, patch))
                self.assertEqual(strings["ProductVersion"], strings["FileVersion"])
                self.assertEqual(strings["ProductName"], "pinlink and kovra")
                self.assertEqual(strings["InternalName"], name)
                # The licence notice: the copyright line of LICENSE and its name.
                with open(os.path.join(os.path.dirname(__file__), "..", "..", "LICENSE")) as licence:
                    holder = licence.readline().strip()
                self.assertEqual(strings["LegalCopyright"], holder + ". zlib licence.")


# The companion tool: built like the programs, but with an entry of its own
# and no export; the shell's link object lives in OLE32.
TOOL_IMPORTS = {"KERNEL32.dll", "SHELL32.dll", "ole32.dll"}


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

    def test_the_tool_carries_the_programs_manifest_and_a_version_record_of_its_own(self):
        resources = self.pe.resources()
        program = PeFile(harness.program("pinlink")).resources()
        self.assertEqual(resources[(24, 1)], program[(24, 1)], "the same manifest")
        self.assertIn("UTF-8</activeCodePage>", resources[(24, 1)].decode())
        fields = resources[(16, 1)].decode("utf-16-le", errors="replace")
        self.assertIn("OriginalFilename", fields)
        self.assertIn("shortcut.exe", fields)
        # Its own names, under the project's product name.
        self.assertNotIn("pinlink.exe", fields)
        self.assertIn("pinlink and kovra", fields)
        for word in ("setup", "install", "update", "patch", "upgrade"):
            self.assertNotIn(word, fields.lower())


if __name__ == "__main__":
    unittest.main()
