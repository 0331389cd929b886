#!/usr/bin/env bash
# Builds the programs natively and shows what they do, in a scratch directory
# with a scratch HOME: nothing of the user's own desktop or files is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

build=$PWD/build/native
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/Desktop" "$scratch/setup/app"
printf '#!/bin/sh\necho hello\n' > "$scratch/setup/app/tool"
chmod +x "$scratch/setup/app/tool"
cd "$scratch/setup"

echo "\$ kovra"
"$build/marker/kovra"
echo "kovra.flg now holds:"
od -c kovra.flg

echo
echo "\$ pinlink 'app\\tool;Tool.lnk'    (with our shortcut tool on PATH)"
HOME=$scratch/home PATH="$build/tools/shortcut:$PATH" "$build/launcher/pinlink" 'app\tool;Tool.lnk'
echo "The desktop ($scratch/home/Desktop) now holds:"
ls -l "$scratch/home/Desktop"
for f in "$scratch/home/Desktop"/*; do
  [ -f "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }
done
exit 0
