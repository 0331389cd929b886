# SPDX-License-Identifier: Zlib
"""Creates and ends the Wine prefix that the win32 build's end-to-end tests
share. The prefix and its HOME live inside the build tree, never in ~/.wine, so
no test touches the user's own Wine set-up or desktop.

usage: wine_prefix.py setup|cleanup PREFIX HOME
"""

import os
import subprocess
import sys


def environment(prefix, home):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "HOME": home,
        "WINEDEBUG": "-all",
        # No desktop integration, and no offer to install browser or runtime
        # components, which would wait for a person.
        "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=d;mshtml=d",
    })
    env.pop("DISPLAY", None)
    return env


def main():
    action, prefix, home = sys.argv[1:4]
    env = environment(prefix, home)
    if action == "setup":
        os.makedirs(home, exist_ok=True)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            subprocess.run(["wineboot", "--init"], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # Waits until this prefix's server has ended on its own, which it does a few
    # seconds after its last process; no other Wine on the machine is touched.
    subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=600)


if __name__ == "__main__":
    main()
