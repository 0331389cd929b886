# SPDX-License-Identifier: Zlib
"""Wine's shell desktop on a virtual screen of its own (x_screen.py), for
the desktop test and the demo's picture (desktop_picture.py).

A Desktop has a scratch Wine prefix, a scratch HOME and an Xvfb screen on a
display number that Xvfb itself finds free; it shows `explorer
/desktop=shell`, the desktop with a taskbar and an icon for each shortcut in
the user's desktop folder that has one. stop() ends the prefix's processes
through its own wineserver and the Xvfb it started by its process ID, so no
explorer outlives it, and nothing of another display or prefix is touched.
"""

import getpass
import os
import shutil
import subprocess
import sys

import x_screen
from x_screen import PATIENCE, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))

import wine_prefix  # noqa: E402

# The folder that pinlink runs in (with a blank, as install folders have),
# the programs put there and the shortcut that pinlink is asked for.
FOLDER = "Beacon Folder"
PROGRAMS = {"pinlink.exe": "launcher", "shortcut.exe": "shortcut",
            "beacon.exe": "tests/fixtures"}
REQUEST = "beacon.exe;Beacon.lnk"
MARKER = "beacon.ran"


def system_path(path):
    """A host path as Wine's programs see it, on drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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
            stdout=self.log_to("explorer"), stderr=subprocess.STDOUT)
        wait_until(self._drawn, "the desktop to be drawn")

    def _drawn(self):
        if self.shell.poll() is not None:
            raise AssertionError("explorer ended with %d before it drew the desktop"
                                 % self.shell.returncode)
        return not self.screen().blank()

    def log_to(self, name):
        """A log file in the scratch directory, closed by stop()."""
        log = open(os.path.join(self.root, name + ".log"), "ab")
        self.logs.append(log)
        return log

    def _start_screen(self):
        self.xvfb, self.display = x_screen.start_screen(self.size, self.log_to("xvfb"))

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
        log = self.log_to("wine")
        return subprocess.run(["wine"] + argv, cwd=cwd, env=self.environment(),
                              stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                              timeout=PATIENCE).returncode

    def screen(self):
        return x_screen.grab(self.display)

    def save(self, path):
        """Saves the screen as a PNG file (without the time it was taken)."""
        x_screen.save(self.display, path)

    def double_click(self, x, y):
        x_screen.double_click(self.display, x, y)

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
            x_screen.stop_screen(self.xvfb)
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
