#!/usr/bin/env bash
# The plot command on a small preset: it must finish and leave non-empty PNG files.
set -euo pipefail
python=$1 source=$2 bin=$3 out=$4
rm -rf "$out"
"$python" "$source/tools/plot/zelkav_plot.py" --bin "$bin" --preset "$source/tests/tuning/small.preset" \
  --out "$out" --length 4096 >/dev/null
failed=0
for name in equalisers fixed-filters fir-paths chain-stereo chain-6ch; do
  file="$out/$name.png"
  if [ -s "$file" ] && [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; then
    echo "ok: $name.png"
  else
    echo "missing or not a PNG: $file" >&2
    failed=$((failed + 1))
  fi
done
echo "$((5 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
