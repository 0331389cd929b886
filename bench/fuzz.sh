# SPDX-License-Identifier: Zlib
# Sourced by bench/run.sh with --write: the fuzz targets of the fuzz preset,
# each run for FUZZ_SECONDS (20 by default, as in the test command) on top of
# its seeds by tests/fuzz/run.sh, and the executions each made. What each
# target feeds and checks: docs/hardening.md.

# measure_fuzz DIR: builds the fuzz preset in DIR and prints one row a target.
measure_fuzz() {
  local dir=$1 seconds=${FUZZ_SECONDS:-20} log
  quiet cmake --preset fuzz -B "$dir"
  quiet cmake --build "$dir" --target fuzzers
  log=$dir/run.log
  # A fresh corpus each time: the figures are of the seeds and the run alone.
  rm -rf "$dir/tests/fuzz/corpus" "$dir/tests/fuzz/findings"
  FUZZ_BUILD=$dir bash tests/fuzz/run.sh "$seconds" >"$log" 2>&1 ||
    failures+=("fuzzing: a target found something (tests/fuzz/run.sh; $log)")
  echo "| fuzz target, $seconds s on one core | executions | per second | findings |"
  echo "|---|---:|---:|---|"
  local target seconds_run executions rate found
  while read -r target seconds_run executions rate found; do
    [[ $seconds_run =~ ^[0-9]+$ ]] || continue
    echo "| fuzz_$target | $(thousands "$executions") | $(thousands "${rate%%.*}") | $found |"
  done < <(grep -E '^[a-z]+ +[0-9]+ ' "$log")
  echo
}
