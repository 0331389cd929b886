#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The README's second command. Installs what the tests need
# (tools/setup.sh test), builds every preset in its own build tree and runs
# every suite: native, the Windows programs under Wine, the end-to-end and
# packaging tests on the static build, then the sanitizer builds (asan every
# test, tsan the threaded ones and the layer's) and a short fuzzing run.
#
# Build and test output goes to build/logs/ (a failed build shows its log);
# the end is one table of the suites and the line "N passed, N failed,
# N skipped". Exits non-zero when a build or a test failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test || exit 1

logs=$PWD/build/logs
rm -rf "$logs"
mkdir -p "$logs"
results=()

# The one kind of linker warning the builds give, and why it is harmless: the
# static programs and test programs link glibc's user and host lookups
# (getpwuid for a desktop without HOME, getaddrinfo in GoogleTest), which load
# glibc's name-service modules when they run (docs/building.md).
static_glibc="warning: Using '[a-z_]+' in statically linked applications requires at runtime"

# check_warnings PRESET LOG: shows every warning of a build but the one above,
# which it counts.
check_warnings() {
  local known others
  known=$(grep -cE "$static_glibc" "$2")
  others=$(grep -iE "warning:" "$2" | grep -vE "$static_glibc")
  if [ "$known" -gt 0 ]; then
    echo "  $known linker warnings of static glibc (name-service lookups; see docs/building.md)"
  fi
  if [ -n "$others" ]; then
    echo "  warnings in the $1 build:"
    echo "$others" | sed 's/^/    /'
  fi
}

# build PRESET: configures and builds one preset; a failure shows the log and
# ends the run, since no test of a broken build can say anything.
build() {
  local log=$logs/build-$1.log
  printf 'build %-7s' "$1"
  if ! { cmake --preset "$1" && cmake --build --preset "$1"; } >"$log" 2>&1; then
    echo " FAILED"
    cat "$log"
    echo "test: the $1 build failed (log: ${log#"$PWD"/})" >&2
    exit 1
  fi
  echo " ok"
  check_warnings "$1" "$log"
}

# run PRESET: runs one suite; CTest's results go to build/logs/<preset>.xml,
# and the tests' own reports of their cases (GoogleTest's, pytest's) to
# build/<preset>/junit/, which is emptied first so that no earlier run counts.
run() {
  local log=$logs/test-$1.log start=$SECONDS junit=$PWD/build/$1/junit
  printf 'test  %-7s' "$1"
  rm -rf "$junit"
  mkdir -p "$junit"
  if ctest --preset "$1" --output-junit "$logs/$1.xml" >"$log" 2>&1; then
    echo " ok"
  else
    echo " FAILED (log: ${log#"$PWD"/})"
  fi
  results+=("$1=$logs/$1.xml:$junit:$((SECONDS - start))")
}

# native and win32, then the end-to-end tests again on the statically linked
# programs, with the portable archive's packaging test.
for preset in native win32 static; do build "$preset"; done
for preset in native win32 static; do run "$preset"; done

# Hardening: the native suite again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threaded tests and the layer's under
# ThreadSanitizer, then each fuzz target for a short fixed time on top of its
# seed corpus (tests/fuzz/run.sh runs them longer).
for preset in asan tsan fuzz; do build "$preset"; done
for preset in asan tsan fuzz; do run "$preset"; done

echo
python3 tools/test_summary.py "${results[@]}"
