#!/usr/bin/env bash
# Builds both presets from scratch-safe build trees and runs every test: the
# native suite, then the Windows programs under Wine, the native suite on the
# static build, then the sanitizer builds and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test

for preset in native win32 static; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
ctest --preset native
ctest --preset win32
# The native suite again on the statically linked programs, with the
# portable archive's packaging test.
ctest --preset static

# Hardening: the native suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then each fuzz target
# for a short fixed time on top of its seed corpus (tests/fuzz/run.sh runs
# them longer).
for preset in asan tsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
ctest --preset asan
ctest --preset tsan
ctest --preset fuzz
