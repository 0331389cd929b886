# SPDX-License-Identifier: Zlib
"""The harness itself: with CI set, a module run without a program that it
needs fails and names the program (harness.require), rather than skip."""

import os
import subprocess
import sys
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))

# On each side, test classes of two modules and a program that each requires.
NEEDS = {
    "native": [("test_shortcut_linux_names.py::LinuxNames", "desktop-file-validate"),
               ("test_linux_desktop.py::OnCajasDesktop", "caja")],
    "wine": [("test_shortcut_win_removal.py::Removal", "lnkinfo"),
             ("test_desktop.py::Desktop", "xdotool")],
}


def path_without(program, folder):
    """A PATH of one folder that holds every program of this PATH but one:
    a link to each, the first of each name as PATH finds it."""
    os.makedirs(folder)
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            link = os.path.join(folder, name)
            if name != program and not os.path.lexists(link):
                os.symlink(os.path.join(directory, name), link)
    return folder


class MissingProgramsFailInCI(harness.Case):
    def test_a_class_without_its_program_fails_and_names_it(self):
        for target, program in NEEDS[harness.MODE]:
            with self.subTest(program=program):
                env = dict(os.environ, CI="1",
                           PATH=path_without(program, os.path.join(self.scratch.root, program)))
                done = subprocess.run([sys.executable, "-m", "pytest", "-p", "no:cacheprovider",
                                       "-q", "-rf", target], cwd=HERE, env=env,
                                      capture_output=True, timeout=300)
                out = done.stdout.decode(errors="replace")
                self.assertEqual(done.returncode, 1, out)
                self.assertIn("missing in CI: needs %s (tools/setup.sh installs it)" % program, out)
                # Every case of the class failed: none passed, none skipped.
                self.assertRegex(out.strip().splitlines()[-1], r"^\d+ failed in ", out)


if __name__ == "__main__":
    unittest.main()
