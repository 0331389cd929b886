#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, with apt-get:
# the native toolchain and test tools, the mingw-w64 cross compiler for the
# 32-bit Windows programs, and 32-bit Wine to run them.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev python3
          g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
          valgrind strace hyperfine file)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
