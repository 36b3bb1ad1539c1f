#!/usr/bin/env bash
# The README's two commands run from another folder: relative inputs, outputs and
# presets are the caller's, and nothing lands in the repository's folders.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
check() { if "$@"; then echo "ok: $*"; else echo "FAILED: $*" >&2; failed=1; fi; }

"$source/scripts/run" --demo-seconds 1 -o demo.wav >run1.txt 2>&1 || { cat run1.txt >&2; exit 1; }
check test -s demo.wav
"$source/scripts/run" demo.wav -o again.wav --tail 20 >run2.txt 2>&1 || { cat run2.txt >&2; exit 1; }
check test -s again.wav
check grep -q "^input:      demo.wav (2 channels, 48000 Hz)" run2.txt
check grep -q "^clipped:    L 0, R 0 samples at full scale" run2.txt

printf 'eq1 = peaking 1000 2 6\n' >mine.preset
"$source/scripts/plot" --preset mine.preset --out plots --length 4096 >plot.txt 2>&1 || { cat plot.txt >&2; exit 1; }
check test -s plots/equalisers.png
# A bad option names itself; --help is no error.
if "$source/scripts/run" --mode simulation >bad.txt 2>&1; then failed=1; fi
check grep -q -- "--mode simulation: valid modes are host, sim, offload and board" bad.txt
check "$source/scripts/run" --help
exit $failed
