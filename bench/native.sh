# SPDX-License-Identifier: Zlib
# Sourced by bench/run.sh: the native measurements. The dynamically linked
# programs (the Debian package's) against dynamic floors, the statically
# linked ones (the portable archive's) against static floors, both built
# with the hardening flags of their presets; what each further byte of
# pinlink's request costs; and the tool on a small and on a large desktop.

# The shared libraries a program loads, but for the dynamic loader and the
# vDSO; "none" for a static program.
libraries() {
  if ! ldd "$1" >/dev/null 2>&1; then
    echo none
    return
  fi
  ldd "$1" | awk '$1 !~ /^(linux-vdso|linux-gate)/ && $1 !~ /ld-linux/ { print $1 }' | sort | tr '\n' ' ' |
    sed 's/ $//'
}

instructions() {
  (cd "$run" && "${clean_env[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1) |
    awk '/Collected/ { print $NF }'
}

syscalls() {
  (cd "$run" && "${clean_env[@]}" strace -f -c -o "$tmp/strace" "$@" >/dev/null)
  awk '$NF == "total" { print $4 }' "$tmp/strace"
}

stripped_size() {
  strip -o "$tmp/stripped" "$1"
  stat -c %s "$tmp/stripped"
}

# A count from valgrind or strace, or the end of the run.
counted() {
  local what=$1
  shift
  local figure
  for figure in "$@"; do
    [[ $figure =~ ^[0-9]+$ ]] || { echo "bench: $what: no count from valgrind or strace" >&2; exit 1; }
  done
}

# The runs take place in a scratch folder of a fixed name length under /tmp,
# with copies of the programs, floors and tool of DIR in it: the paths that a
# run sees (its own, the current directory, HOME) are as long on every
# machine, wherever the tree was cloned, so its instruction counts do not move
# with the clone's path (pinlink copies those paths several times, its floor
# once). Every run sees the same small environment: a HOME of its own (no
# desktop configuration, so the desktop is $HOME/Desktop) and PATH with the
# bench's do-nothing tool first.
copies() {
  local dir=$1 program
  find "$scratch" -mindepth 1 -delete
  mkdir -p "$scratch/ours" "$scratch/floor" "$scratch/tool" "$scratch/run/home"
  # The shipped tool stands apart: pinlink would find it beside itself.
  mkdir -p "$scratch/shipped"
  cp "$dir/programs/marker/kovra" "$dir/programs/launcher/pinlink" "$scratch/ours/"
  cp "$dir/programs/shortcut/shortcut" "$scratch/shipped/"
  cp "$dir/bench/tool/shortcut" "$scratch/tool/"
  for program in kovra pinlink; do
    cp "$dir/bench/floor/$program" "$scratch/floor/"
  done
  run=$scratch/run
  tmp=$dir/tmp
  mkdir -p "$tmp"
  clean_env=(env -i HOME="$run/home" PATH="$scratch/tool:/usr/bin:/bin" LC_ALL=C)
}

# measure_native DIR LINKING LIBRARIES: the tables of one pair of builds in DIR
# ("dynamic" or "static"), and the budgets, LIBRARIES being the run-time
# libraries allowed.
measure_native() {
  local dir=$1 linking=$2 allowed=$3 program ours floor
  local -a args
  copies "$dir"
  for program in kovra pinlink; do
    case $program in
      kovra) args=() ;;
      pinlink) args=("$request") ;;
    esac
    ours=$scratch/ours/$program
    floor=$scratch/floor/$program
    # A first run of each leaves the marker file behind, so that every measured
    # run finds it there: the usual case of a repeated run.
    (cd "$run" && "${clean_env[@]}" "$ours" "${args[@]}" && "${clean_env[@]}" "$floor" "${args[@]}")

    local ours_instructions floor_instructions ours_syscalls floor_syscalls
    ours_instructions=$(instructions "$ours" "${args[@]}")
    floor_instructions=$(instructions "$floor" "${args[@]}")
    ours_syscalls=$(syscalls "$ours" "${args[@]}")
    floor_syscalls=$(syscalls "$floor" "${args[@]}")
    counted "$program" "$ours_instructions" "$floor_instructions" "$ours_syscalls" "$floor_syscalls"
    local ours_time ours_mean ours_dev floor_time floor_mean floor_dev
    (cd "$run" && "${clean_env[@]}" hyperfine -N --warmup 20 --runs 300 --export-json "$tmp/times.json" \
      -n "$program" "$ours ${args[*]}" -n floor "$floor ${args[*]}" >/dev/null)
    { read -r ours_time ours_mean ours_dev; read -r floor_time floor_mean floor_dev; } < <(times_of "$tmp/times.json")
    local ours_size floor_size ours_libs floor_libs
    ours_size=$(stripped_size "$ours")
    floor_size=$(stripped_size "$floor")
    ours_libs=$(libraries "$ours")
    floor_libs=$(libraries "$floor")

    measured[$program,$linking]="$ours_instructions $floor_instructions"
    local budget=${instruction_budget[$program,$linking]} instruction_ratio syscall_ratio
    instruction_ratio=$(ratio "$ours_instructions" "$floor_instructions")
    syscall_ratio=$(ratio "$ours_syscalls" "$floor_syscalls")
    echo "| $program, $linking | ours | floor | ratio | budget |"
    echo "|---|---:|---:|---:|---|"
    echo "| instructions per run | $(thousands "$ours_instructions") | $(thousands "$floor_instructions") | $instruction_ratio | ≤ $budget${instruction_aim[$program,$linking]:+ (aim ${instruction_aim[$program,$linking]})} |"
    echo "| system calls per run | $ours_syscalls | $floor_syscalls | $syscall_ratio | ≤ ${syscall_budget[$linking]} |"
    echo "| wall time per run, median (ms) | $ours_time | $floor_time | $(ratio "$ours_time" "$floor_time") | none |"
    echo "| wall time per run, mean ± σ (ms) | $ours_mean ± $ours_dev | $floor_mean ± $floor_dev | | |"
    echo "| size, stripped (bytes) | $(thousands "$ours_size") | $(thousands "$floor_size") | $(ratio "$ours_size" "$floor_size") | none |"
    echo "| run-time libraries | $ours_libs | $floor_libs | | $allowed |"
    echo

    within "$ours_instructions" "$floor_instructions" "$budget" ||
      failures+=("$program, $linking: $ours_instructions instructions, $instruction_ratio times the floor's, over $budget")
    within "$ours_syscalls" "$floor_syscalls" "${syscall_budget[$linking]}" ||
      failures+=("$program, $linking: $ours_syscalls system calls, $syscall_ratio times the floor's")
    [ "$ours_libs" = "$allowed" ] || failures+=("$program, $linking: loads $ours_libs")
  done
}

# measure_bind_now DIR: what binding every symbol at start (BIND_NOW, -z now)
# costs the dynamic pair: its instructions from measure_native beside those of
# DIR, the same builds linked without it, and the budget of the ratio there.
measure_bind_now() {
  local dir=$1 program ours floor lazy_ours lazy_floor
  copies "$dir"
  echo "| dynamic, with and without BIND_NOW | ours, -z now | ours, without | floor, -z now | floor, without | ratio, -z now | ratio, without | budget, without |"
  echo "|---|---:|---:|---:|---:|---:|---:|---|"
  for program in kovra pinlink; do
    local -a args=()
    [ "$program" = kovra ] || args=("$request")
    read -r ours floor <<<"${measured[$program,dynamic]}"
    (cd "$run" && "${clean_env[@]}" "$scratch/ours/$program" "${args[@]}")
    lazy_ours=$(instructions "$scratch/ours/$program" "${args[@]}")
    lazy_floor=$(instructions "$scratch/floor/$program" "${args[@]}")
    counted "$program without BIND_NOW" "$lazy_ours" "$lazy_floor"
    echo "| $program | $(thousands "$ours") | $(thousands "$lazy_ours") | $(thousands "$floor") | $(thousands "$lazy_floor") | $(ratio "$ours" "$floor") | $(ratio "$lazy_ours" "$lazy_floor") | ≤ $lazy_budget (aim $lazy_aim) |"
    within "$lazy_ours" "$lazy_floor" "$lazy_budget" ||
      failures+=("$program, dynamic without BIND_NOW: $lazy_ours instructions, $(ratio "$lazy_ours" "$lazy_floor") times the floor's, over $lazy_budget")
  done
  echo
}

# What each further byte of the request costs the static pinlink: its
# instructions with the usual request and with one whose target is about 30 KB
# long (the tool's command line stays below the 32,767 characters that
# CreateProcessA takes), program and floor alike.
measure_per_byte() {
  local dir=$1 long side binary
  copies "$dir"
  long=$(printf 'a%.0s' $(seq 30000))";App.lnk"
  local -A short_count long_count
  for side in ours floor; do
    binary=$scratch/$side/pinlink
    short_count[$side]=$(instructions "$binary" "$request")
    long_count[$side]=$(instructions "$binary" "$long")
    counted "pinlink by request length" "${short_count[$side]}" "${long_count[$side]}"
  done
  local bytes=$((${#long} - ${#request}))
  per_byte() { awk -v a="$1" -v b="$2" -v n="$bytes" 'BEGIN { printf "%.2f", (b - a) / n }'; }
  local ours_rate floor_rate
  ours_rate=$(per_byte "${short_count[ours]}" "${long_count[ours]}")
  floor_rate=$(per_byte "${short_count[floor]}" "${long_count[floor]}")
  echo "| pinlink, static, by request length | ours | floor | budget |"
  echo "|---|---:|---:|---|"
  echo "| instructions, ${#request}-byte request | $(thousands "${short_count[ours]}") | $(thousands "${short_count[floor]}") | |"
  echo "| instructions, $(thousands "${#long}")-byte request | $(thousands "${long_count[ours]}") | $(thousands "${long_count[floor]}") | |"
  echo "| instructions per further byte | $ours_rate | $floor_rate | ≤ $per_byte_budget |"
  echo
  awk -v r="$ours_rate" -v max="$per_byte_budget" 'BEGIN { exit !(r <= max) }' ||
    failures+=("pinlink, static: $ours_rate instructions per request byte, over $per_byte_budget")
}

# The tool that ships in the Debian package on a desktop that holds 10 other
# files and on one that holds 10,000: what a full desktop adds to a run. Two
# runs of each: one that replaces an entry of another target, which a run
# before it made, and one that meets its own entry unchanged and writes
# nothing. It has no floor; the budget is the ratio of the two desktops.
measure_desktop() {
  local dir=$1 count desktop kind
  copies "$dir"
  local target=$run/app old=$run/old-app
  printf '#!/bin/sh\n' >"$target"
  cp "$target" "$old"
  chmod 755 "$target" "$old"
  local -A tool_count
  for count in "${desktop_sizes[@]}"; do
    desktop=$run/home/desktop-$count
    mkdir -p "$desktop"
    (cd "$desktop" && seq -f 'file%05g.txt' 1 "$count" | xargs touch)
    local tool=("$scratch/shipped/shortcut" /A:C "/T:$target" "/F:$desktop/App.lnk")
    (cd "$run" && "${clean_env[@]}" "$scratch/shipped/shortcut" /A:C "/T:$old" "/F:$desktop/App.lnk")
    tool_count[replacing,$count]=$(instructions "${tool[@]}")
    tool_count[unchanged,$count]=$(instructions "${tool[@]}")
    ! grep -q old-app "$desktop/App.desktop" ||
      { echo "bench: the tool left the old entry on the desktop of $count files" >&2; exit 1; }
    counted "shortcut on a desktop of $count files" "${tool_count[replacing,$count]}" \
      "${tool_count[unchanged,$count]}"
  done
  local small=${desktop_sizes[0]} large=${desktop_sizes[1]} growth
  echo "| shortcut, dynamic, by desktop | $(thousands "$small") files | $(thousands "$large") files | ratio | budget |"
  echo "|---|---:|---:|---:|---|"
  for kind in replacing unchanged; do
    growth=$(ratio "${tool_count[$kind,$large]}" "${tool_count[$kind,$small]}")
    case $kind in
      replacing) echo -n "| instructions, replacing an entry of another target" ;;
      unchanged) echo -n "| instructions, its own entry unchanged (nothing written)" ;;
    esac
    echo " | $(thousands "${tool_count[$kind,$small]}") | $(thousands "${tool_count[$kind,$large]}") | $growth | ≤ $desktop_budget |"
    within "${tool_count[$kind,$large]}" "${tool_count[$kind,$small]}" "$desktop_budget" ||
      failures+=("shortcut on a desktop of $(thousands "$large") files, $kind: ${tool_count[$kind,$large]} instructions, $growth times the run on $small files, over $desktop_budget: its cost grows with the files on the desktop")
  done
  echo
}
