#!/usr/bin/env bash
# Builds both presets from scratch-safe build trees and runs every test: the
# native suite, then the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
ctest --preset native
ctest --preset win32
