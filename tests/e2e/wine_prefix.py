# SPDX-License-Identifier: Zlib
"""Creates and ends the Wine prefix that the win32 build's end-to-end tests
share. The prefix and its HOME live inside the build tree, never in ~/.wine, so
no test touches the user's own Wine set-up or desktop.

usage: wine_prefix.py setup|cleanup PREFIX HOME
"""

import os
import subprocess
import sys


# The calls that relay traces leave out: Wine's default list (a trace's first
# lines show it) without kernel32.SetLastError.
RELAY_EXCLUDE = ";".join([
    "ntdll.RtlEnterCriticalSection", "ntdll.RtlTryEnterCriticalSection",
    "ntdll.RtlLeaveCriticalSection", "kernel32.48", "kernel32.49", "kernel32.94", "kernel32.95",
    "kernel32.96", "kernel32.97", "kernel32.98", "kernel32.TlsGetValue", "kernel32.TlsSetValue",
    "kernel32.FlsGetValue", "kernel32.FlsSetValue",
])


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
        # The relay trace of the call-order test must show SetLastError, which
        # Wine's default list of calls left out of the trace holds.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\Debug", "/v", "RelayExclude",
                        "/t", "REG_SZ", "/d", RELAY_EXCLUDE, "/f"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    # Waits until this prefix's server has ended on its own, which it does a few
    # seconds after its last process; no other Wine on the machine is touched.
    subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=600)


if __name__ == "__main__":
    main()
