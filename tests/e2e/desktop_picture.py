# SPDX-License-Identifier: Zlib
"""The demo's picture: Wine's shell desktop (wine_desktop.py) with the beacon
fixture's shortcut made by pinlink, and beside it what the shortcut holds.

    python3 desktop_picture.py picture BUILD OUT.png

saves the screen as a PNG file.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from wine_desktop import REQUEST, Desktop, launch, place, system_path
from x_screen import PATIENCE, icon_centre, wait_until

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
            stdout=desktop.log_to("notepad"), stderr=subprocess.STDOUT)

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
        sys.exit("usage: desktop_picture.py picture BUILD OUT.png")
    picture(sys.argv[2], sys.argv[3])
