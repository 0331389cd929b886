# SPDX-License-Identifier: Zlib
"""Wine's shell desktop on a virtual screen of its own, for the desktop test
and the demo's picture.

A Desktop has a scratch Wine prefix, a scratch HOME and an Xvfb screen on a
display number that Xvfb itself finds free; it shows `explorer
/desktop=shell`, the desktop with a taskbar and an icon for each shortcut in
the user's desktop folder that has one. stop() ends the prefix's processes
through its own wineserver and the Xvfb it started by its process ID, so no
explorer outlives it, and nothing of another display or prefix is touched.

    python3 wine_desktop.py picture BUILD OUT.png

makes the beacon fixture's shortcut with pinlink on such a desktop, shows what
the shortcut holds beside it, and saves the screen as a PNG file (the demo's
picture).
"""

import getpass
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))

import make_icon  # noqa: E402
import wine_prefix  # noqa: E402

# What a program waits for at most: generous, since a loaded machine starts
# Wine slowly, and every wait polls and ends as soon as its condition holds.
PATIENCE = 300
POLL = 0.1

# The folder that pinlink runs in (with a blank, as install folders have),
# the programs put there and the shortcut that pinlink is asked for.
FOLDER = "Beacon Folder"
PROGRAMS = {"pinlink.exe": "launcher", "shortcut.exe": "shortcut",
            "beacon.exe": "tests/fixtures"}
REQUEST = "beacon.exe;Beacon.lnk"
MARKER = "beacon.ran"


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


def system_path(path):
    """A host path as Wine's programs see it, on drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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


def drawn_right_of(screen, x):
    """Whether anything but the background is drawn in the upper half of the
    screen right of x (the taskbar is at the bottom). The background is the
    colour at the screen's centre."""
    middle = (screen.height // 2 * screen.width + screen.width // 2) * 3
    background = screen.pixels[middle:middle + 3]
    for y in range(screen.height // 2):
        row = screen.pixels[(y * screen.width + x) * 3:(y + 1) * screen.width * 3]
        if row != background * (screen.width - x):
            return True
    return False


class Desktop:
    """Wine's shell desktop, with a prefix, HOME and screen of its own, all
    below root (a scratch directory of the caller's)."""

    def __init__(self, root, size="1024x768"):
        self.root = root
        self.size = size
        self.prefix = os.path.join(root, "prefix")
        self.home = os.path.join(root, "home")
        self.display = None
        self.xvfb = None
        self.shell = None
        self.logs = []

    def start(self):
        """Starts the screen and makes the prefix; the desktop is not shown
        yet, so that programs can prepare the desktop folder first."""
        self._start_screen()
        self._make_prefix()

    def show(self):
        """Shows the desktop and waits until it has drawn itself. It reads the
        desktop folder as it starts; shortcuts made later also appear, but
        one made while it starts can be missed, so they are made before. It
        runs in the scratch directory: a program that it starts without a
        working folder would start there, not in the caller's."""
        self.shell = subprocess.Popen(
            ["wine", "explorer", "/desktop=shell," + self.size], cwd=self.root,
            env=self.environment(screen=True), stdin=subprocess.DEVNULL,
            stdout=self._log("explorer"), stderr=subprocess.STDOUT)
        wait_until(self._drawn, "the desktop to be drawn")

    def _drawn(self):
        if self.shell.poll() is not None:
            raise AssertionError("explorer ended with %d before it drew the desktop"
                                 % self.shell.returncode)
        return not self.screen().blank()

    def _log(self, name):
        log = open(os.path.join(self.root, name + ".log"), "ab")
        self.logs.append(log)
        return log

    def _start_screen(self):
        # Xvfb picks the first free display number, and writes it to the pipe
        # once it takes connections.
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.size + "x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=self._log("xvfb"))
        os.close(write)
        number = b""
        deadline = time.monotonic() + PATIENCE
        with os.fdopen(read, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([pipe], [], [], remaining)[0]:
                    raise AssertionError("Xvfb took no connections in %d s" % PATIENCE)
                byte = pipe.read(1)
                if not byte:
                    raise AssertionError("Xvfb ended before it took connections")
                number += byte
        self.display = ":" + number.decode().strip()

    def _make_prefix(self):
        # The desktop folder of a new prefix leads to $HOME/Desktop when that
        # folder is there.
        os.makedirs(os.path.join(self.home, "Desktop"), exist_ok=True)
        env = wine_prefix.environment(self.prefix, self.home)
        subprocess.run(["wineboot", "--init"], env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=PATIENCE)
        # The set-up's processes run without a screen; the desktop starts once
        # they have ended.
        subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=PATIENCE)

    def environment(self, screen=False):
        """The environment of the prefix's programs; only the desktop itself
        gets the screen, the others run without one, as in the rest of the
        suite."""
        env = wine_prefix.environment(self.prefix, self.home)
        if screen:
            env["DISPLAY"] = self.display
            env.pop("XAUTHORITY", None)
        # Wine reads Linux file names in the locale's character set.
        env["LC_ALL"] = "C.UTF-8"
        return env

    @property
    def folder(self):
        """The host path of the prefix user's desktop folder."""
        users = os.path.join(self.prefix, "drive_c", "users")
        return os.path.realpath(os.path.join(users, getpass.getuser(), "Desktop"))

    def wine(self, argv, cwd):
        """Runs a Windows program to its end; returns its exit code."""
        log = self._log("wine")
        return subprocess.run(["wine"] + argv, cwd=cwd, env=self.environment(),
                              stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                              timeout=PATIENCE).returncode

    def _x(self, argv, **kw):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display}
        return subprocess.run(argv, env=env, check=True, stdin=subprocess.DEVNULL,
                              timeout=PATIENCE, **kw)

    def screen(self):
        return Screen(self._x(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              stdout=subprocess.PIPE).stdout)

    def save(self, path):
        """Saves the screen as a PNG file (without the time it was taken)."""
        self._x(["import", "-window", "root", "-depth", "8", "+set", "date:create",
                 "+set", "date:modify", "-define", "png:exclude-chunks=date,time",
                 "png:" + path])

    def double_click(self, x, y):
        self._x(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "1"])

    def stop(self):
        """Ends the prefix's processes and the screen; safe to call at any
        point of start() and more than once."""
        if os.path.isdir(self.prefix):
            env = wine_prefix.environment(self.prefix, self.home)
            subprocess.run(["wineserver", "-k"], env=env, timeout=PATIENCE)
            subprocess.run(["wineserver", "-w"], env=env, timeout=PATIENCE)
        if self.shell is not None:
            self.shell.wait(timeout=PATIENCE)
            self.shell = None
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait(timeout=60)
            self.xvfb = None
        for log in self.logs:
            log.close()
        self.logs = []

    def log(self, name):
        """What a program started by wine() or the desktop wrote."""
        with open(os.path.join(self.root, name + ".log"), "rb") as f:
            return f.read().decode("utf-8", "replace")


def place(desktop, build, folder=FOLDER, programs=PROGRAMS, request=REQUEST, parent=None):
    """Puts pinlink, the shortcut tool and a program (by default the beacon)
    into a new folder below parent (by default the desktop's root) and runs
    pinlink there for the program's shortcut; returns the folder's path and
    pinlink's exit code."""
    folder = os.path.join(parent or desktop.root, folder)
    os.makedirs(folder)
    for name, where in programs.items():
        shutil.copy(os.path.join(build, where, name), folder)
    return folder, launch(desktop, build, os.path.join(folder, "pinlink.exe"),
                          b"pinlink " + request.encode(), folder)


def launch(desktop, build, app, line, cwd):
    """Runs a Windows program with exactly that command line, through the
    launch fixture (`wine prog.exe args` would quote an argument with a
    blank); returns its exit code."""
    request = os.path.join(desktop.root, "launch.request")
    with open(request, "wb") as f:
        f.write(system_path(app).encode() + b"\0-\0" + line)
    fixture = os.path.join(build, "tests", "fixtures", "launch.exe")
    desktop.wine([fixture, system_path(request)], cwd)
    with open(request + ".exit", "rb") as f:
        result = f.read()
    os.remove(request + ".exit")
    return int(result) if result.strip().isdigit() else result.decode()


# The demo's picture: the beacon installed where a program would be, and a
# window beside its shortcut with what the shortcut holds, as the shell's own
# link object reads it back (Wine's properties dialog has no page for a
# shortcut's target). The window is Notepad, placed by its saved position.
PICTURE_SIZE = "720x420"
PICTURE_FOLDER = ("Program Files", "Beacon")
NOTEPAD_PLACE = {"iWindowPosX": 110, "iWindowPosY": 16, "iWindowPosDX": 590,
                 "iWindowPosDY": 190}
SHOWN = "What Beacon.lnk holds.txt"


def holdings(desktop, build, link):
    """The target and the working folder of the link as the shell's link
    object reads them (the resolve fixture), as Windows paths."""
    result = os.path.join(desktop.root, "link.read")
    fixture = os.path.join(build, "tests", "fixtures", "resolve.exe")
    line = b"resolve " + system_path(link).encode() + b"|" + system_path(result).encode()
    launch(desktop, build, fixture, line, desktop.root)
    with open(result, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    if len(lines) < 4 or lines[0].startswith("failed"):
        raise AssertionError("the link object could not read %s: %s" % (link, lines))
    return lines[0], lines[2]


def picture(build, out):
    """The demo's picture: the desktop with the beacon's new shortcut, and
    what that shortcut holds."""
    root = tempfile.mkdtemp(prefix="desktop-")
    desktop = Desktop(root, PICTURE_SIZE)
    notepad = None
    try:
        desktop.start()
        drive = os.path.join(desktop.prefix, "drive_c")
        folder, _ = place(desktop, build, folder=PICTURE_FOLDER[-1],
                          parent=os.path.join(drive, *PICTURE_FOLDER[:-1]))
        link = os.path.join(desktop.folder, "Beacon.lnk")
        # Started by the Z: path of a folder on C: (as the launch fixture names
        # it), pinlink ends before the tool under Wine: CreateProcessA returns
        # TRUE but leaves the last-error code 2, which pinlink's guard counts
        # as a failed start, so it does not wait. The shortcut is waited for.
        wait_until(lambda: os.path.exists(link), "the shortcut")
        target, working = holdings(desktop, build, link)
        with open(os.path.join(drive, SHOWN), "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write("Beacon.lnk, made in %s by\n" % "\\".join(("C:",) + PICTURE_FOLDER))
            f.write("  pinlink \"%s\"\n" % REQUEST)
            f.write("and read back by the shell's link object:\n\n")
            f.write("  Target     %s\n" % target)
            f.write("  Start in   %s\n" % working)
        for name, value in NOTEPAD_PLACE.items():
            desktop.wine(["reg", "add", "HKCU\\Software\\Microsoft\\Notepad", "/v", name,
                          "/t", "REG_DWORD", "/d", str(value), "/f"], root)
        desktop.show()
        wait_until(lambda: icon_centre(desktop.screen()), "the shortcut's icon")
        shown = [desktop.screen().pixels]
        # In the desktop's own session, where its windows are drawn.
        notepad = subprocess.Popen(
            ["wine", "explorer", "/desktop=shell," + desktop.size, "notepad", "C:\\" + SHOWN],
            cwd=root, env=desktop.environment(screen=True), stdin=subprocess.DEVNULL,
            stdout=desktop._log("notepad"), stderr=subprocess.STDOUT)

        def drawn():
            # The screen has changed, and stayed the same from one look to the next.
            now = desktop.screen().pixels
            done = now != shown[0] and now == shown[-1]
            shown.append(now)
            return done
        wait_until(drawn, "Notepad's window")
        desktop.save(os.path.abspath(out))
    finally:
        desktop.stop()
        if notepad is not None:
            notepad.wait(timeout=PATIENCE)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    if sys.argv[1:2] != ["picture"] or len(sys.argv) != 4:
        sys.exit("usage: wine_desktop.py picture BUILD OUT.png")
    picture(sys.argv[2], sys.argv[3])
