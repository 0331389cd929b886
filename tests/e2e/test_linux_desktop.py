# SPDX-License-Identifier: Zlib
"""A desktop entry of our "shortcut" tool on a real Linux desktop: caja's
desktop (from Debian) on an Xvfb screen of its own, with a session bus from
dbus-launch. The entry shows a program's icon, not the page of text that an
entry without an icon gets, and a double click (xdotool) starts the program
in its own folder.

Every wait polls and is bounded; the screen, the bus and the desktop are ended
by their process IDs.
"""

import os
import signal
import subprocess
import time
import unittest

import harness
import x_screen
from shortcut_tool import ICON, run_tool

pytestmark = harness.native_only

WAIT = 60
RECORDER = b"""#!/bin/sh
pwd -P > "$RECORD.part" && mv "$RECORD.part" "$RECORD"
"""


def wait_until(condition, what):
    return x_screen.wait_until(condition, what, WAIT)


def mean_colour(pixels):
    n = max(len(pixels), 1)
    return tuple(sum(p[i] for p in pixels) / n for i in range(3))


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def theme_colour(name):
    """The mean colour of the opaque pixels of the theme's 48-pixel icon."""
    raw = subprocess.run(["convert", harness.ADWAITA + name + ".png", "-depth", "8", "rgba:-"],
                         capture_output=True, check=True, timeout=WAIT).stdout
    return mean_colour([raw[i:i + 3] for i in range(0, len(raw), 4) if raw[i + 3] == 255])


class OnCajasDesktop(harness.Case):
    def setUp(self):
        super().setUp()
        harness.require("Xvfb", "caja", "dbus-launch", "xdotool", "convert", "import",
                        "adwaita-icon-theme")
        self.logs = open(os.path.join(self.scratch.root, "desktop.log"), "ab")
        self.addCleanup(self.logs.close)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.scratch.home, "LC_ALL": "C.UTF-8",
                    "RECORD": os.path.join(self.scratch.root, "record"),
                    "DISPLAY": self.start_screen()}
        self.start_bus()
        self.desktop = self.scratch.desktop

    def end(self, pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass

    def start_screen(self):
        xvfb, display = x_screen.start_screen("640x480", self.logs, WAIT)
        self.addCleanup(x_screen.stop_screen, xvfb)
        return display

    def start_bus(self):
        out = subprocess.run(["dbus-launch", "--sh-syntax"], env=self.env, capture_output=True,
                             check=True, timeout=WAIT).stdout.decode()
        for line in out.splitlines():
            key, _, value = line.partition("=")
            value = value.rstrip(";").strip("'")
            if key == "DBUS_SESSION_BUS_ADDRESS":
                self.env[key] = value
            elif key == "DBUS_SESSION_BUS_PID":
                self.addCleanup(self.end, int(value))
        self.assertIn("DBUS_SESSION_BUS_ADDRESS", self.env, out)

    def x(self, argv, **kw):
        return subprocess.run(argv, env=self.env, check=True, stdin=subprocess.DEVNULL,
                              timeout=WAIT, **kw)

    def screen(self):
        data = self.x(["import", "-window", "root", "-depth", "8", "ppm:-"],
                      stdout=subprocess.PIPE).stdout
        _, size, _, pixels = data.split(b"\n", 3)
        width = int(size.split()[0])
        return width, pixels

    def changed_from(self, before):
        """The next screen that differs from `before`, once it has settled."""
        def settled():
            now = self.screen()
            if now == before:
                return None
            time.sleep(0.5)
            return now if self.screen() == now else None
        return wait_until(settled, "the desktop to show the change")

    def show_desktop(self):
        blank = self.screen()
        caja = subprocess.Popen(["caja", "--force-desktop", "--no-default-window"], env=self.env,
                                cwd=self.scratch.root, stdin=subprocess.DEVNULL, stdout=self.logs,
                                stderr=self.logs)
        self.addCleanup(lambda: (caja.terminate(), caja.wait(timeout=WAIT)))
        return self.changed_from(blank)

    def test_the_entry_shows_a_program_icon_and_starts_in_its_folder(self):
        program = self.scratch.path("app dir", "run")
        os.makedirs(os.path.dirname(program))
        with open(program, "wb") as f:
            f.write(RECORDER)
        os.chmod(program, 0o755)
        empty = self.show_desktop()
        self.x(["xdotool", "mousemove", "630", "470"])
        entry = os.path.join(self.desktop, "Tool.desktop")
        request = ["/A:C", "/T:" + program, "/F:" + entry]
        self.assertEqual(run_tool(request, self.scratch.work), (0, [], b""))
        ours = self.changed_from(empty)
        # The same entry without its icon: what the desktop shows for it.
        text = harness.read(entry).replace(b"Icon=%s\n" % ICON.encode(), b"")
        with open(entry, "wb") as f:
            f.write(text)
        page = self.changed_from(ours)
        width, a = ours
        b = page[1]
        places = [i for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
        self.assertGreater(len(places), 100, "the icon is the same with and without Icon=")
        program_icon, text_icon = theme_colour(ICON), theme_colour("text-x-generic")
        shown = mean_colour([a[i:i + 3] for i in places])
        without = mean_colour([b[i:i + 3] for i in places])
        self.assertLess(distance(shown, program_icon), distance(shown, text_icon),
                        "the entry is not shown with the program's icon")
        self.assertLess(distance(without, text_icon), distance(without, program_icon),
                        "the check tells the two icons apart")
        # The tool's entry again, and a double click on its icon. The icon is
        # back when those places show the program's colours again; the rest
        # of the screen (a label's shading, say) may be drawn a little apart.
        self.assertEqual(run_tool(request, self.scratch.work), (0, [], b""))

        def program_icon_shown():
            now = self.screen()[1]
            colour = mean_colour([now[i:i + 3] for i in places])
            return distance(colour, program_icon) < distance(colour, text_icon)
        wait_until(program_icon_shown, "the program's icon again")
        xs = sorted(i // 3 % width for i in places)
        ys = sorted(i // 3 // width for i in places)
        x, y = xs[len(xs) // 2], ys[len(ys) // 2]
        self.x(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay",
                "100", "1"])
        record = self.env["RECORD"]
        wait_until(lambda: os.path.exists(record), "the program to start")
        self.assertEqual(harness.read(record).decode().strip(), os.path.dirname(program))


if __name__ == "__main__":
    unittest.main()
