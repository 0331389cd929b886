#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The README's first command. Installs what the build needs (tools/setup.sh),
# builds the programs natively, and shows them at work in a scratch directory
# with a scratch HOME: kovra leaves its marker file, then pinlink, with our
# shortcut tool on PATH, puts a shortcut on the scratch desktop, and GLib's
# gio starts it as a desktop would. Nothing of the user's own desktop or files
# is touched, and the scratch directory is removed at the end.
#
#   bash tools/demo.sh --desktop
#
# builds the Windows programs instead and saves docs/desktop.png: Wine's
# desktop, on a virtual screen and with a Wine prefix of its own, showing the
# shortcut that pinlink has just made for a program with an icon, and beside
# it what the shortcut holds (its target and working folder).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --desktop ]; then
  bash tools/setup.sh desktop
  build=$PWD/build/demo-desktop
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  echo "Building pinlink, shortcut, a program with an icon and a link reader (Windows, in build/demo-desktop)..."
  if ! { cmake -S . -B "$build" -G Ninja --toolchain cmake/i686-w64-mingw32.cmake \
    -DCMAKE_BUILD_TYPE=MinSizeRel &&
    cmake --build "$build" --target pinlink shortcut beacon launch resolve; } >"$log" 2>&1; then
    cat "$log"
    echo "demo: the build failed" >&2
    exit 1
  fi
  echo "Making its shortcut on Wine's desktop..."
  python3 tests/e2e/desktop_picture.py picture "$build" docs/desktop.png
  echo "Saved docs/desktop.png"
  exit 0
fi

bash tools/setup.sh demo

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A tree of its own without the tests, so the demo needs no test framework.
build=$PWD/build/demo
echo "Building pinlink, kovra and shortcut (native, in build/demo)..."
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF &&
  cmake --build "$build" --target pinlink kovra shortcut; } >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log"
  echo "demo: the build failed" >&2
  exit 1
fi

# A setup directory with a program to make a shortcut for, and an empty desktop.
mkdir -p "$scratch/home/Desktop" "$scratch/setup/app"
printf '#!/bin/sh\necho "hello from the tool"\n' >"$scratch/setup/app/tool"
chmod +x "$scratch/setup/app/tool"
cd "$scratch/setup"

# The programs see only the scratch HOME (so the desktop is its Desktop; no
# XDG_CONFIG_HOME leads to the user's own), and PATH leads to our tool.
run() {
  env -i HOME="$scratch/home" PATH="$build/shortcut:/usr/bin:/bin" "$@"
}

echo
echo "In $scratch/setup:"
echo "\$ kovra"
run "$build/marker/kovra"
echo "kovra.flg now holds $(stat -c %s kovra.flg) bytes:"
od -A d -t x1 -c kovra.flg

# Natively the separator is "/", and a backslash is a byte of a name.
echo
echo "\$ pinlink 'app/tool;Tool.lnk'"
echo "  (it runs: shortcut /A:C /T:\"$scratch/setup/app/tool\" /F:\"$scratch/home/Desktop/Tool.lnk\", our tool on PATH)"
run "$build/launcher/pinlink" 'app/tool;Tool.lnk'
echo "The desktop ($scratch/home/Desktop) now holds:"
ls -l "$scratch/home/Desktop"
for entry in "$scratch/home/Desktop"/*; do
  [ -f "$entry" ] || continue
  echo "--- $(basename "$entry")"
  cat "$entry"
done

# The entry started as a desktop starts it; the pipe is read until the
# program that gio started has ended too.
echo
echo "\$ gio launch Tool.desktop"
run gio launch "$scratch/home/Desktop/Tool.desktop" | cat
