#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# The cost of a run of each program against its floor: a program of our own
# that does what the program's behaviour needs with the system's own calls and
# nothing else (bench/native, bench/win32; bench/README.md says what each one
# does). Builds the programs as the presets native, static and win32 ship them
# and the floors with the same settings, in trees of its own (build/bench-native,
# build/bench-static, build/bench-win32; build/bench-lazy, the native build
# without BIND_NOW; build/bench-fuzz with --write), and prints Markdown tables,
# program and floor side by side:
#
#   natively (native.sh): instructions per run (callgrind), system calls per
#             run (strace -f, the started tool included), wall time
#             (hyperfine, both in one invocation), stripped size and run-time
#             libraries (ldd), what BIND_NOW costs the dynamic pair, what each
#             further byte of pinlink's request costs, and the tool's
#             instructions on a desktop of 10 files and of 10,000;
#   win32 (win32.sh): the .exe file section by section (objdump -h) and the
#             run time of both under Wine (hyperfine, both in one invocation);
#   fuzzing (fuzz.sh), with --write only: the executions of each fuzz target
#             in FUZZ_SECONDS (20 by default).
#
# usage: bash bench/run.sh [--check] [--write]
#
# With --check it also holds the figures to the budgets below and exits
# non-zero when one is broken, naming each.
# With --write it also puts the tables into docs/figures.md, the one place that
# holds the figures; the documentation points there.
# Wall times are printed, never checked.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

check=0
write=0
for option in "$@"; do
  case $option in
    --check) check=1 ;;
    --write) write=1 ;;
    *) echo "usage: bash bench/run.sh [--check] [--write]" >&2; exit 2 ;;
  esac
done
# With --write every table also goes to the figures file, through a copy of
# standard output.
if [ "$write" -eq 1 ]; then
  figures=$root/docs/figures.md
  exec 3>&1
  exec > >(tee "$figures.new")
  tee_pid=$!
  echo "<!-- SPDX-License-Identifier: Zlib -->"
  echo "# Figures"
  echo
  echo "Made by \`bash bench/run.sh --write\` at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "an unknown commit");"
  echo "never edited by hand. What the figures mean and what led to them:"
  echo "[performance.md](performance.md)."
  echo
fi

scratch=$(mktemp -d /tmp/bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
native=$root/build/bench-native
static=$root/build/bench-static
win32=$root/build/bench-win32
lazy=$root/build/bench-lazy
fuzz=$root/build/bench-fuzz
failures=()
# The dynamic pair's instructions, "ours floor", for the table of BIND_NOW.
declare -A measured

# The request that pinlink gets in every run, and the budgets: the ratios of
# instructions and system calls to the floors', dynamic and static; the
# instructions that each further byte of the request may cost; the ratio of
# the tool's instructions on the large desktop to those on the small one; the
# size of each .exe.
request='app.exe;App.lnk'
# Instructions: the aim is 1.10 times the floor's for each program; the
# budgets are tripwires above it, which a change that costs much more than it
# should trips. Where a program stands above the aim, docs/performance.md says
# why, and why the static pinlink's tripwire stands higher. lazy_budget holds
# the dynamic pair in a build without BIND_NOW.
declare -A instruction_budget=([kovra,dynamic]=1.25 [pinlink,dynamic]=1.25
                               [kovra,static]=1.25 [pinlink,static]=1.30)
declare -A instruction_aim=([kovra,dynamic]=1.10 [pinlink,dynamic]=1.10
                            [kovra,static]=1.10 [pinlink,static]=1.10)
lazy_budget=1.25
lazy_aim=1.10
declare -A syscall_budget=([dynamic]=1.30 [static]=1.10)
per_byte_budget=4
desktop_sizes=(10 10000)
desktop_budget=1.5
# The size of each .exe in bytes, one block of 512 bytes above what each
# takes.
declare -A exe_budget=([kovra]=6656 [pinlink]=8192 [shortcut]=13824)

# The parts, where they are: building and the shared helpers, the native
# measurements, the Windows executables.
source bench/common.sh
source bench/native.sh
source bench/win32.sh
source bench/fuzz.sh

build "$native" native
build "$static" static
build "$lazy" native -DHARDEN_BIND_NOW=OFF

echo "## Natively ($(uname -m), $(ldd --version | head -1 | sed 's/.* //') glibc, hardened as the presets ship)"
echo
measure_native "$native" dynamic libc.so.6
measure_bind_now "$lazy"
measure_native "$static" static none
measure_per_byte "$static"
measure_desktop "$native"

echo "Instructions: the program's own process, from its first instruction to its"
echo "end (callgrind); system calls: the process and the tool it starts (strace -f)."
echo "pinlink gets the request $request and starts the bench's do-nothing tool."
echo "Programs and floors alike are built with the flags of the native and static"
echo "presets, the hardening flags among them (cmake/hardening.cmake)."
echo

build "$win32" win32

echo "## Windows executables (i686, section by section)"
echo
measure_sections "$win32"
measure_wine "$win32"
echo "Size: the section's own bytes; in file: the whole 512-byte blocks it takes."
echo "Ours keep the export table, the constants and the import tables in one"
echo "read-only section, .edata; the floors, which export nothing, call theirs"
echo ".rdata. The floors carry the same manifest and version record and are"
echo "linked with the same flags (ASLR and DEP included)."
echo

if [ "$write" -eq 1 ]; then
  echo "## Fuzzing (the fuzz preset, fresh corpus on top of the seeds)"
  echo
  measure_fuzz "$fuzz"
fi

if [ "$write" -eq 1 ]; then
  # Standard output goes back to where it went; once the copy has ended, the
  # file takes the place of the old one whole.
  exec 1>&3 3>&-
  wait "$tee_pid"
  mv "$figures.new" "$figures"
fi

if [ "$check" -eq 1 ]; then
  echo
  if [ ${#failures[@]} -gt 0 ]; then
    printf 'bench: over budget: %s\n' "${failures[@]}" >&2
    exit 1
  fi
  echo "bench: every budget holds"
fi
