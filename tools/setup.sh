#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Installs with apt-get what one command of the project needs on a Debian
# machine, and nothing more, so that a newcomer's first command is quick.
#
#   bash tools/setup.sh demo    the native build and the demo
#   bash tools/setup.sh desktop the demo's picture of Wine's desktop (demo.sh --desktop)
#   bash tools/setup.sh bench   the benchmark: its builds, Wine, the counters, and
#                               for --write the fuzz preset's compiler and libraries
#   bash tools/setup.sh release the release packages (tools/release.sh)
#   bash tools/setup.sh test    everything the test command runs (the default)
#   bash tools/setup.sh GROUP --list   prints that group's packages, one a line,
#                                      and installs nothing
set -euo pipefail

# Package groups, each for one part of the work.
native=(cmake ninja-build g++ python3 file)
# GLib's gio, with which the demo starts the entry it made.
demo=(libglib2.0-bin)
# GoogleTest for the unit tests; pytest, from Debian's Python, runs the
# end-to-end modules and writes their JUnit reports.
unit=(libgtest-dev python3-pytest)
# The cross compiler for the Windows programs, and Wine to run them: the
# release only builds them, the tests and the benchmark run them.
mingw=(g++-mingw-w64-i686 binutils-mingw-w64-i686)
wine=(wine wine32:i386)
# Real clients of what the programs, the tool and the packages write:
# installer builders, a Shell Link reader, the desktop-entry validator and
# GLib's own parser, the zip reader, lintian, and openssl for a test
# certificate.
clients=(nsis wixl msitools liblnk-utils desktop-file-utils python3-gi gir1.2-glib-2.0
         libglib2.0-bin xdg-user-dirs unzip lintian openssl)
# The locale sources that localedef builds the Japanese locale of the code-page
# test from (tests/e2e/test_code_page.py makes it into the build tree).
locales=(locales)
# clang and its sanitizer and libFuzzer runtimes (the unversioned package), and
# GLib to build against, whose parsers a fuzz target links to read entries back.
hardening=(clang libclang-rt-dev libglib2.0-dev pkg-config)
counters=(valgrind strace hyperfine)
# dpkg-shlibdeps for the .deb's dependencies, osslsigncode to sign, zip to
# pack the Windows package (tar and gzip are in every Debian system).
release=(dpkg-dev osslsigncode zip)
# A virtual screen for Wine's desktop and for a Linux one (caja's, on a session
# bus from dbus-launch), a pointer to click on them and a screenshot tool
# (ImageMagick's import).
desktop=(xvfb xdotool imagemagick caja dbus-x11)

case "${1:-test}" in
  demo) packages=("${native[@]}" "${demo[@]}") ;;
  desktop) packages=("${native[@]}" "${mingw[@]}" "${wine[@]}" "${desktop[@]}") ;;
  bench) packages=("${native[@]}" "${unit[@]}" "${mingw[@]}" "${wine[@]}" "${counters[@]}"
                   "${hardening[@]}") ;;
  release) packages=("${native[@]}" "${mingw[@]}" "${release[@]}") ;;
  test)
    packages=("${native[@]}" "${unit[@]}" "${mingw[@]}" "${wine[@]}" "${clients[@]}"
              "${locales[@]}" "${hardening[@]}" "${counters[@]}" "${release[@]}" "${desktop[@]}")
    ;;
  *)
    echo "usage: bash tools/setup.sh [demo|desktop|bench|release|test] [--list]" >&2
    exit 2
    ;;
esac
if [ "${2:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
