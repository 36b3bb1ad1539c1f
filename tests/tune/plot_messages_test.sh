#!/usr/bin/env bash
# The static plot command on mistakes an engineer makes: a typo in the preset, a
# missing preset, a length out of range, an output "folder" that is a file. Each must
# end with one clear message and no traceback, and leave no output folder behind.
set -uo pipefail
python=$1 source=$2 bin=$3 work=$4
# The tools are one package, found from the repository root.
export PYTHONPATH="$source${PYTHONPATH:+:$PYTHONPATH}"
rm -rf "$work"
mkdir -p "$work"
printf 'eq1 = peeking 1000 1 3\n' >"$work/typo.preset"
failed=0
check() {  # name, expected text in stderr, arguments...
  local name=$1 expected=$2
  shift 2
  local out="$work/plots-$name"
  "$python" -P -m tools.plot.zelkav_plot --bin "$bin" --out "$out" "$@" >"$work/stdout" 2>"$work/stderr"
  local status=$?
  if [ "$status" -ne 0 ] && grep -qF -- "$expected" "$work/stderr" && ! grep -q Traceback "$work/stderr" \
     && [ ! -e "$out" ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name (status $status, output folder $([ -e "$out" ] && echo left || echo gone)):" >&2
    cat "$work/stderr" >&2
    failed=$((failed + 1))
  fi
}
check typo 'typo.preset: line 1: ' --preset "$work/typo.preset"
check missing "no preset file" --preset "$work/none.preset"
check length "--length 5 is out of range: 256 to 1048576 samples" --length 5
# A folder the engineer already had stays, with what was in it.
mkdir -p "$work/kept" && touch "$work/kept/notes.txt"
"$python" -P -m tools.plot.zelkav_plot --bin "$bin" --out "$work/kept" --preset "$work/typo.preset" 2>/dev/null
if [ -f "$work/kept/notes.txt" ]; then echo "ok: existing folder kept"; else
  echo "FAILED: the existing output folder lost its files" >&2
  failed=$((failed + 1))
fi
# --out naming a file: one line naming it, and the file as it was.
printf 'notes\n' >"$work/a-file"
"$python" -P -m tools.plot.zelkav_plot --bin "$bin" --out "$work/a-file" >"$work/stdout" 2>"$work/stderr"
status=$?
if [ "$status" -ne 0 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -qF -- "$work/a-file" "$work/stderr" \
   && [ "$(cat "$work/a-file")" = notes ]; then
  echo "ok: output path is a file"
else
  echo "FAILED: output path is a file (status $status):" >&2
  cat "$work/stderr" >&2
  failed=$((failed + 1))
fi
echo "$((5 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
