#!/usr/bin/env bash
# The plot command on a small preset: it must finish and leave non-empty PNG files.
# Then what the plots read from the measurement: a slow design measured too short is
# named in its plot's title and not at the default length, and the upmix curve's
# "dB at DC" does not depend on the length measured.
set -euo pipefail
python=$1 source=$2 bin=$3 out=$4
# The tools are one package, found from the repository root.
export PYTHONPATH="$source${PYTHONPATH:+:$PYTHONPATH}"
rm -rf "$out"
"$python" -P -m tools.plot.zelkav_plot --bin "$bin" --preset "$source/tests/plot/small.preset" \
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

# A peaking cut at 40 Hz, Q 0.5, -24 dB: its slowest pole holds most of its response
# below the cut and has not died away after 16384 samples.
printf 'eq1 = peaking 40 0.5 -24\n' >"$out/slow.preset"
for length in 4096 16384 65536; do
  "$bin/zelkav-response" --preset "$out/slow.preset" --length "$length" -o "$out/slow-$length.tsv" >/dev/null
done
"$python" - "$out" <<'PY' || failed=$((failed + 1))
import re
import sys

import numpy as np

from tools.plot import responses as rs

np.seterr(all="ignore")
titles, dc = {}, {}
for length in (4096, 16384, 65536):
    measured, bands = rs.load(f"{sys.argv[1]}/slow-{length}.tsv")
    sets = rs.plot_sets(measured, bands)
    titles[length] = sets["equalisers"][0]
    dc[length] = re.search(r"([-+]\d+) dB at DC", sets["fixed-filters"][1][0][0]).group(1)
problems = []
if not re.search(r"not settled within the 16384 samples measured .*eq1 at \d+-\d+ Hz", titles[16384]):
    problems.append(f"16384 samples: the title does not name eq1: {titles[16384]!r}")
if "not settled" in titles[65536]:
    problems.append(f"65536 samples: the title names a curve: {titles[65536]!r}")
if len(set(dc.values())) != 1:
    problems.append(f"the upmix's dB at DC depends on the length: {dc}")
for problem in problems:
    print(f"FAILED: {problem}", file=sys.stderr)
if problems:
    sys.exit(1)
print("ok: a slow design named where it was measured too short; dB at DC the same at every length")
PY
echo "$((6 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
