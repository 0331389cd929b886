#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# Runs the fuzz targets of the fuzz preset, each for the given number of
# seconds (default 300) on top of its seed corpus, and prints per target the
# executions made and what was found.
#
#   tests/fuzz/run.sh [seconds] [surface...]     e.g. run.sh 600 channels
#
# The seeds are <build>/tests/fuzz/seeds/<surface>, which the build writes from
# the tables (seeds.py). New inputs go to <build>/tests/fuzz/corpus/<surface>,
# findings (the inputs that failed) to <build>/tests/fuzz/findings/. The build
# tree is FUZZ_BUILD, else build/fuzz. Exits non-zero when any target found
# something.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-300}"
shift || true
surfaces=("$@")
[ ${#surfaces[@]} -gt 0 ] || surfaces=(tail compose winpath cmdline channels userdirs request entry)
build="$(cd "${FUZZ_BUILD:-$root/build/fuzz}" && pwd)"

status=0
printf '%-10s %10s %12s %9s  %s\n' target seconds executions per-sec findings
for surface in "${surfaces[@]}"; do
  target="$build/tests/fuzz/fuzz_$surface"
  corpus="$build/tests/fuzz/corpus/$surface"
  findings="$build/tests/fuzz/findings"
  log="$build/tests/fuzz/fuzz_$surface.log"
  mkdir -p "$corpus" "$findings"
  # Paths are absolute: a target may change its current directory.
  "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/$surface-" "$corpus" "$build/tests/fuzz/seeds/$surface" >"$log" 2>&1
  code=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$code" -ne 0 ]; then
    status=1
    what="$(grep -m1 -E 'ERROR:|check failed|runtime error' "$log")"
    printf '%-10s %10s %12s %9s  %s\n' "$surface" "$seconds" "${execs:--}" "${rate:--}" \
      "FOUND (exit $code): $what"
    grep -E '^artifact_prefix|Test unit written to' "$log"
    tail -40 "$log"
  else
    printf '%-10s %10s %12s %9s  %s\n' "$surface" "$seconds" "$execs" "$rate" none
  fi
done
exit $status
