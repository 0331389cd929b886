# SPDX-License-Identifier: Zlib
"""An Xvfb screen of its own for the desktop tests and the demo's picture,
and what they read off it: its pixels, the beacon's icon, anything drawn.

start_screen() lets Xvfb find a free display number itself; stop_screen()
ends that Xvfb by its process ID, so nothing of another display is touched.
Every wait polls and ends as soon as its condition holds.
"""

import os
import select
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))

import make_icon  # noqa: E402

# What a program waits for at most: generous, since a loaded machine starts
# Wine slowly.
PATIENCE = 300
POLL = 0.1


def wait_until(condition, what, timeout=PATIENCE):
    """Polls condition until it returns a true value, which it returns;
    raises AssertionError naming what was awaited when timeout runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up after %d s waiting for %s" % (timeout, what))
        time.sleep(POLL)


def start_screen(size, log, timeout=PATIENCE):
    """Starts Xvfb with a screen of that size ("WxH"), its output to log;
    returns the process and its display once it takes connections. Xvfb picks
    the first free display number and writes it to a pipe at that moment."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=[write], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    os.close(write)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        with os.fdopen(read, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([pipe], [], [], remaining)[0]:
                    raise AssertionError("Xvfb took no connections in %d s" % timeout)
                byte = pipe.read(1)
                if not byte:
                    raise AssertionError("Xvfb ended before it took connections")
                number += byte
    except BaseException:
        stop_screen(xvfb)
        raise
    return xvfb, ":" + number.decode().strip()


def stop_screen(xvfb):
    """Ends an Xvfb that start_screen() started, by its process ID."""
    xvfb.terminate()
    try:
        xvfb.wait(timeout=60)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait(timeout=60)


def x(display, argv, **kw):
    """Runs an X client on that display to its end."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display}
    return subprocess.run(argv, env=env, check=True, stdin=subprocess.DEVNULL,
                          timeout=PATIENCE, **kw)


def grab(display):
    """The screen as it stands, as a Screen."""
    return Screen(x(display, ["import", "-window", "root", "-depth", "8", "ppm:-"],
                    stdout=subprocess.PIPE).stdout)


def save(display, path):
    """Saves the screen as a PNG file (without the time it was taken)."""
    x(display, ["import", "-window", "root", "-depth", "8", "+set", "date:create",
                "+set", "date:modify", "-define", "png:exclude-chunks=date,time",
                "png:" + path])


def double_click(display, px, py):
    x(display, ["xdotool", "mousemove", str(px), str(py), "click", "--repeat", "2", "1"])


class Screen:
    """One screenshot: its size and its pixels, three bytes each, row by row."""

    def __init__(self, data):
        magic, size, depth, pixels = data.split(b"\n", 3)
        assert magic == b"P6" and depth == b"255", data[:20]
        self.width, self.height = map(int, size.split())
        self.pixels = pixels

    def blank(self):
        """True while nothing has been drawn: Xvfb's screen starts black."""
        return self.pixels.count(0) == len(self.pixels)

    def find(self, colour):
        """The (x, y) places of the pixels of exactly that colour."""
        key = bytes(colour)
        places = []
        at = self.pixels.find(key)
        while at >= 0:
            if at % 3 == 0:
                places.append((at // 3 % self.width, at // 3 // self.width))
            at = self.pixels.find(key, at + 1)
        return places


def icon_centre(screen):
    """The centre of the beacon's icon on the screen, or None when it is not
    there: at least half of the icon's own pixels of its key colour, within
    the icon's size."""
    places = screen.find(make_icon.KEY)
    if len(places) < make_icon.key_pixels() // 2:
        return None
    xs, ys = [p[0] for p in places], [p[1] for p in places]
    if max(xs) - min(xs) >= make_icon.SIZE or max(ys) - min(ys) >= make_icon.SIZE:
        return None
    return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


def drawn_right_of(screen, px):
    """Whether anything but the background is drawn in the upper half of the
    screen right of px (the taskbar is at the bottom). The background is the
    colour at the screen's centre."""
    middle = (screen.height // 2 * screen.width + screen.width // 2) * 3
    background = screen.pixels[middle:middle + 3]
    for y in range(screen.height // 2):
        row = screen.pixels[(y * screen.width + px) * 3:(y + 1) * screen.width * 3]
        if row != background * (screen.width - px):
            return True
    return False
