# SPDX-License-Identifier: Zlib
# Sourced by bench/run.sh: building the programs and the floors, and the small
# helpers that the native and the win32 measurements share.

# Runs a command quietly; shows its output only when it fails.
quiet() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "bench: failed: $*" >&2
    exit 1
  fi
  rm -f "$log"
}

# cache_value TREE NAME: a variable of a build tree's CMake cache, empty if unset.
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# build DIR PRESET [cmake -D arguments...]: the programs of the main project as
# the preset ships them (its build type, warnings as errors, hardening, static
# linking, toolchain), and the bench's own floors with those same settings,
# each in a tree of its own under DIR.
build() {
  local dir=$1 preset=$2 name value
  shift 2
  local settings=()
  quiet cmake --preset "$preset" -B "$dir/programs" -DBUILD_TESTING=OFF "$@"
  quiet cmake --build "$dir/programs" --target kovra pinlink shortcut
  for name in CMAKE_BUILD_TYPE CMAKE_COMPILE_WARNING_AS_ERROR HARDEN HARDEN_BIND_NOW STATIC \
              CMAKE_TOOLCHAIN_FILE; do
    value=$(cache_value "$dir/programs" "$name")
    [ -z "$value" ] || settings+=("-D$name=$value")
  done
  quiet cmake -S bench -B "$dir/bench" -G Ninja "${settings[@]}"
  quiet cmake --build "$dir/bench"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# within A B MAX: whether A is at most MAX times B, on the exact figures.
within() { awk -v a="$1" -v b="$2" -v max="$3" 'BEGIN { exit !(a <= max * b) }'; }
thousands() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# hyperfine's JSON export: the median, mean and standard deviation of each
# command, in milliseconds, one command a line. The median is the figure
# compared: a run that another process on the machine delays moves the mean.
times_of() {
  python3 - "$1" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("%.3f %.3f %.3f" % (r["median"] * 1000, r["mean"] * 1000, r["stddev"] * 1000))
EOF
}
