# SPDX-License-Identifier: Zlib
"""pinlink's shortcut where the user finds it: on Wine's shell desktop, on a
virtual screen, started with a double click (the win32 build only).

pinlink runs in a folder with a blank in its name that holds it, the shortcut
tool and the beacon fixture, a program with an icon that leaves its working
folder in beacon.ran; a shortcut to kovra, which has no icon, is made too.
The test shows the desktop, finds the beacon's icon on the screen by its
colour, sees that the desktop shows nothing else, double-clicks the icon with
xdotool and reads the marker in that folder. The desktop has a prefix, HOME
and screen of its own (wine_desktop.py, x_screen.py).
"""

import os
import shutil
import tempfile
import unittest

import harness
import wine_desktop
import x_screen

pytestmark = harness.wine_only

LINK = "Beacon.lnk"
KOVRA_LINK = "Kovra.lnk"
KOVRA_PROGRAMS = dict(wine_desktop.PROGRAMS, **{"kovra.exe": "marker"})
# The desktop's first place for an icon is at its top left: the icon's centre
# lies within two icon sizes of the corner, and the icon and its name end
# within three; the next place, right of it, begins beyond.
FIRST_PLACE = 2 * x_screen.make_icon.SIZE
NEXT_PLACE = 3 * x_screen.make_icon.SIZE
# How long the icon may take to appear once the desktop has drawn itself.
SHOWN = 60
# Double clicks before the test gives up: under load two clicks can arrive
# too far apart to count as one double click.
CLICKS = 3
# How long one double click may take to start the beacon.
START = 60


def markers(root):
    """Every beacon marker below root, wherever the beacon ran."""
    return [os.path.join(d, wine_desktop.MARKER)
            for d, _, files in os.walk(root) if wine_desktop.MARKER in files]


class Desktop(unittest.TestCase):
    def setUp(self):
        harness.require("Xvfb", "xdotool")
        self.root = tempfile.mkdtemp(prefix="e2e-desktop-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.desktop = wine_desktop.Desktop(self.root)
        self.addCleanup(self.desktop.stop)
        self.desktop.start()

    def icon(self):
        return x_screen.icon_centre(self.desktop.screen())

    def double_click_until(self, marker, centre):
        """Double-clicks the icon until the beacon has written its marker;
        returns the marker's bytes."""
        for attempt in range(CLICKS):
            self.desktop.double_click(*centre)
            try:
                return x_screen.wait_until(
                    lambda: os.path.exists(marker) and harness.read(marker), "the beacon", START)
            except AssertionError:
                if attempt == CLICKS - 1:
                    raise AssertionError("%d double clicks started no beacon in its folder; "
                                         "markers elsewhere: %s" % (CLICKS, markers(self.root)))

    def make(self, link, **kw):
        """Runs pinlink for one shortcut; returns the folder it ran in."""
        folder, code = wine_desktop.place(self.desktop, harness.BUILD, **kw)
        self.assertEqual(code, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.desktop.folder, link)),
                        "no %s on the desktop; what Wine wrote: %s"
                        % (link, self.desktop.log("wine")))
        return folder

    def test_a_double_click_on_the_new_shortcut_starts_the_program_in_its_folder(self):
        # A shortcut to kovra too, which has no icon: Wine's desktop leaves it
        # out, where Windows shows the default icon. Shown, it would take the
        # first place or the one beside it.
        self.make(KOVRA_LINK, folder="Kovra Folder", programs=KOVRA_PROGRAMS,
                  request="kovra.exe;" + KOVRA_LINK)
        folder = self.make(LINK)
        self.desktop.show()

        centre = x_screen.wait_until(self.icon, "the shortcut's icon on the desktop", SHOWN)
        self.assertLess(max(centre), FIRST_PLACE, "the beacon's icon is not the first")
        self.assertFalse(x_screen.drawn_right_of(self.desktop.screen(), NEXT_PLACE),
                         "another icon beside the beacon's")
        ran = self.double_click_until(os.path.join(folder, wine_desktop.MARKER), centre)
        self.assertEqual(ran.decode(), wine_desktop.system_path(folder))
        self.assertEqual(markers(self.root), [os.path.join(folder, wine_desktop.MARKER)])


if __name__ == "__main__":
    unittest.main()
