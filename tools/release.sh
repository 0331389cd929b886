#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds the three release packages of this tree, each in a build tree of its
# own with only what the package needs (the programs and the tool, no tests):
#
#   build/release-win32/packages/pinlink-kovra-<version>-win32.zip
#   build/release-native/packages/pinlink-kovra_<version>_<arch>.deb
#   build/release-static/packages/pinlink-kovra-<version>-linux-x86_64.tar.gz
#
# and prints each package's SHA-256, name and size in bytes (the one place the
# sizes are given: they change with every build). Extra arguments go to every
# configure step, e.g. -DSIGN_PKCS12=key.p12 -DSIGN_PASSWORD_FILE=pass to sign
# the Windows programs.
#
# usage: bash tools/release.sh [cmake -D arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh release
# No umask is set here: the packaging sets the mode of every file and folder
# in the packages itself (docs/releases.md), and tests/e2e/test_package.py
# makes them under the umasks 0077, 0027, 0022 and 0002.

for preset in win32 native static; do
  tree=build/release-$preset
  rm -rf "$tree"
  cmake --preset "$preset" -B "$tree" -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$tree" --target pinlink kovra shortcut >/dev/null
  (cd "$tree" && cpack >/dev/null 2>&1) || (cd "$tree" && cpack)
done
for package in build/release-win32/packages/*.zip build/release-native/packages/*.deb \
               build/release-static/packages/*.tar.gz; do
  echo "$(sha256sum "$package")  $(stat -c %s "$package") bytes"
done
