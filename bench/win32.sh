# SPDX-License-Identifier: Zlib
# Sourced by bench/run.sh: the Windows executables of the win32 preset, section
# by section against their floors, their sizes against the budgets, and the
# run time of each pair under Wine.

# section_sizes EXE: "name size file-bytes" per section, the headers first; a
# section without contents (.bss) takes no file bytes, every other one takes
# whole 512-byte blocks.
section_sizes() {
  local index name size vma lma offset align flags first=""
  while read -r index name size vma lma offset align; do
    [[ $index =~ ^[0-9]+$ ]] || continue
    read -r flags
    size=$((16#$size))
    offset=$((16#$offset))
    if [ -z "$first" ] && [ "$offset" -gt 0 ]; then
      first=$offset
      echo "headers $offset $offset"
    fi
    if [[ $flags == *CONTENTS* ]]; then
      echo "$name $size $(((size + 511) / 512 * 512))"
    else
      echo "$name $size 0"
    fi
  done < <(i686-w64-mingw32-objdump -h "$1")
}

# measure_sections DIR: each program's sections beside its floor's, then the
# file sizes against their budgets.
measure_sections() {
  local dir=$1 program ours floor ours_bytes floor_bytes
  local tmp=$dir/tmp
  mkdir -p "$tmp"
  local file_rows=()
  for program in kovra pinlink; do
    case $program in
      kovra) ours=$dir/programs/marker/kovra.exe ;;
      pinlink) ours=$dir/programs/launcher/pinlink.exe ;;
    esac
    floor=$dir/bench/floor/$program.exe
    section_sizes "$ours" >"$tmp/ours.sections"
    section_sizes "$floor" >"$tmp/floor.sections"
    ours_bytes=$(stat -c %s "$ours")
    floor_bytes=$(stat -c %s "$floor")
    echo "| $program.exe | ours: size | ours: in file | floor: size | floor: in file |"
    echo "|---|---:|---:|---:|---:|"
    # Every section of either, in the order of the default linker script.
    awk '
      BEGIN { n = split("headers .text .data .rdata .edata .idata .bss .rsrc .reloc", order, " ") }
      FNR == NR { ours[$1] = $2 " | " $3; seen[$1] = 1; next }
      { floor[$1] = $2 " | " $3; seen[$1] = 1 }
      END {
        for (i = 1; i <= n; i++) known[order[i]] = 1
        for (s in seen) if (!(s in known)) order[++n] = s
        for (i = 1; i <= n; i++) {
          s = order[i]
          if (!(s in seen)) continue
          printf "| %s | %s | %s |\n", s, (s in ours) ? ours[s] : "- | -", (s in floor) ? floor[s] : "- | -"
        }
      }' "$tmp/ours.sections" "$tmp/floor.sections"
    echo "| **file** | | **$ours_bytes** | | **$floor_bytes** |"
    echo
    file_rows+=("| $program.exe | $ours_bytes | $floor_bytes | $(ratio "$ours_bytes" "$floor_bytes") | ≤ ${exe_budget[$program]} |")
    [ "$ours_bytes" -le "${exe_budget[$program]}" ] ||
      failures+=("$program.exe: $ours_bytes bytes, over ${exe_budget[$program]}")
  done
  # The shortcut tool ships beside them and has a budget of its own; it has no floor.
  local tool_bytes
  tool_bytes=$(stat -c %s "$dir/programs/shortcut/shortcut.exe")
  file_rows+=("| shortcut.exe | $tool_bytes | - | - | ≤ ${exe_budget[shortcut]} |")
  [ "$tool_bytes" -le "${exe_budget[shortcut]}" ] ||
    failures+=("shortcut.exe: $tool_bytes bytes, over ${exe_budget[shortcut]}")
  echo "| file | ours (bytes) | floor (bytes) | ratio | budget |"
  echo "|---|---:|---:|---:|---|"
  printf '%s\n' "${file_rows[@]}"
  echo
}

# measure_wine DIR: both of each pair under Wine, in a prefix of the bench's
# own, the tool beside them as shortcut.exe, where a bare name is looked for
# first.
measure_wine() {
  local dir=$1 program args
  local tmp=$dir/tmp wine_dir=$dir/wine
  local wine_run=$wine_dir/run
  mkdir -p "$wine_dir/home" "$tmp"
  rm -rf "$wine_run"
  mkdir -p "$wine_run"
  cp "$dir/programs/marker/kovra.exe" "$dir/programs/launcher/pinlink.exe" "$wine_run/"
  cp "$dir/bench/floor/kovra.exe" "$wine_run/floor-kovra.exe"
  cp "$dir/bench/floor/pinlink.exe" "$wine_run/floor-pinlink.exe"
  cp "$dir/bench/tool/shortcut.exe" "$wine_run/"
  local wine_env=(env -i HOME="$wine_dir/home" PATH=/usr/bin:/bin LC_ALL=C WINEPREFIX="$wine_dir/prefix"
                  WINEDEBUG=-all "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree=d;mshtml=d")
  if [ ! -f "$wine_dir/prefix/system.reg" ]; then
    quiet "${wine_env[@]}" wineboot --init
  fi
  echo "| under Wine, per run | ours: median (ms) | floor: median (ms) | ratio | ours: mean ± σ | floor: mean ± σ |"
  echo "|---|---:|---:|---:|---:|---:|"
  local ours_time ours_mean ours_dev floor_time floor_mean floor_dev
  for program in kovra pinlink; do
    case $program in
      kovra) args="" ;;
      pinlink) args=" $request" ;;
    esac
    (cd "$wine_run" && "${wine_env[@]}" hyperfine -N --warmup 10 --runs 40 --export-json "$tmp/wine.json" \
      -n "$program" "wine $program.exe$args" -n floor "wine floor-$program.exe$args" >/dev/null)
    { read -r ours_time ours_mean ours_dev; read -r floor_time floor_mean floor_dev; } < <(times_of "$tmp/wine.json")
    echo "| $program.exe | $ours_time | $floor_time | $(ratio "$ours_time" "$floor_time") | $ours_mean ± $ours_dev | $floor_mean ± $floor_dev |"
  done
  # This prefix's server ends on its own a few seconds after its last process.
  "${wine_env[@]}" wineserver -w
  echo
}
