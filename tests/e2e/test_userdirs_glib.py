# SPDX-License-Identifier: Zlib
"""pinlink natively, with the real tool, under a user-dirs.dirs written with
CR LF line ends: the shortcut lands in the desktop folder that GLib reads from
the same file (g_get_user_special_dir, through Debian's python3-gi), which is
the folder the desktop shows."""

import os
import subprocess
import unittest

import harness

pytestmark = harness.native_only

DESKTOP_OF_GLIB = (
    "import gi\n"
    "gi.require_version('GLib', '2.0')\n"
    "from gi.repository import GLib\n"
    "print(GLib.get_user_special_dir(GLib.UserDirectory.DIRECTORY_DESKTOP))\n")


class UserDirsAsGLibReadsThem(harness.Case):
    def setUp(self):
        super().setUp()
        harness.require("python3-gi")

    def glib_desktop(self):
        env = {"HOME": self.scratch.home, "PATH": "/usr/bin:/bin"}
        out = subprocess.run([harness.GLIB_PYTHON, "-c", DESKTOP_OF_GLIB], env=env, check=True,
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
