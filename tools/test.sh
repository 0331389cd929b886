#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Builds every preset in its own build tree and runs every test: the native
# suite, then the Windows programs under Wine, the native suite on the static
# build, then the sanitizer builds and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test

# build_and_test PRESET...: configures and builds each preset, then runs their
# suites in the same order, so a broken build stops before any test runs.
build_and_test() {
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
  done
  for preset in "$@"; do
    ctest --preset "$preset"
  done
}

# native and win32, then the native suite again on the statically linked
# programs, with the portable archive's packaging test.
build_and_test native win32 static

# Hardening: the native suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then each fuzz target
# for a short fixed time on top of its seed corpus (tests/fuzz/run.sh runs
# them longer).
build_and_test asan tsan fuzz
