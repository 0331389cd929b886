# SPDX-License-Identifier: Zlib
"""pinlink natively, with the real tool, under a user-dirs.dirs written with
CR LF line ends: the shortcut lands in the desktop folder that GLib reads from
the same file (g_get_user_special_dir, through Debian's python3-gi), which is
the folder the desktop shows."""

import os
import subprocess
import unittest

import harness

GLIB_PYTHON = "/usr/bin/python3"
DESKTOP_OF_GLIB = (
    "import gi\n"
    "gi.require_version('GLib', '2.0')\n"
    "from gi.repository import GLib\n"
    "print(GLib.get_user_special_dir(GLib.UserDirectory.DIRECTORY_DESKTOP))\n")


def glib_has_bindings():
    return subprocess.run([GLIB_PYTHON, "-c", "import gi"], stderr=subprocess.DEVNULL).returncode == 0


@unittest.skipIf(harness.WINE, "the user-dirs file is read by the native layer only")
@unittest.skipUnless(os.path.exists(GLIB_PYTHON) and glib_has_bindings(),
                     "needs Debian's python3 with python3-gi")
class UserDirsAsGLibReadsThem(harness.Case):
    def glib_desktop(self):
        env = {"HOME": self.scratch.home, "PATH": "/usr/bin:/bin"}
        out = subprocess.run([GLIB_PYTHON, "-c", DESKTOP_OF_GLIB], env=env, check=True,
                             capture_output=True, timeout=60).stdout
        return out.decode().strip()

    def test_crlf_line_ends_send_the_shortcut_where_glib_looks(self):
        config = os.path.join(self.scratch.home, ".config")
        os.makedirs(config)
        desk = os.path.join(self.scratch.home, "Desk")
        os.makedirs(desk)
        with open(os.path.join(config, "user-dirs.dirs"), "wb") as f:
            f.write(b'# written on another system\r\nXDG_MUSIC_DIR="$HOME/Music"\r\n'
                    b'XDG_DESKTOP_DIR="$HOME/Desk"\r\n')
        self.assertEqual(self.glib_desktop(), desk)
        tool = os.path.dirname(harness.program("shortcut"))
        code = harness.run("pinlink", b"kovra;Marker.lnk", cwd=self.scratch.work,
                           scratch=self.scratch, path_dirs=[tool])
        self.assertEqual(code, 0)
        self.assertNotEqual(os.listdir(desk), [])
        self.assertEqual(os.listdir(self.scratch.desktop), [])


if __name__ == "__main__":
    unittest.main()
