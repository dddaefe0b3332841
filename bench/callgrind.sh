#!/usr/bin/env bash
# Instruction counts of a few benchmarks at small sizes under callgrind: a
# figure that repeats exactly from run to run (unlike CPU time), for judging
# an optimisation. Profiles are kept in $OUT (default /tmp/tarnwick-callgrind)
# for callgrind_annotate.
#   bench/callgrind.sh [TARNWICK] [name:size ...]
set -u
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TARNWICK="${1:-$HERE/../build/tarnwick}"
shift || true
OUT="${OUT:-/tmp/tarnwick-callgrind}"
mkdir -p "$OUT"
if [ $# -eq 0 ]; then
    set -- records:2000 scheduler:3000 fannkuch:7 nbody:2000 bintrees:8 wordcount:5000 strings:2000 \
        bigint:300 generators:20000 recursion:20 parser:200
fi
printf '%-12s %8s %16s\n' benchmark size instructions
for spec in "$@"; do
    name="${spec%%:*}"
    size="${spec##*:}"
    file="$OUT/$name.out"
    valgrind --tool=callgrind --callgrind-out-file="$file" \
        "$TARNWICK" run --pystack 64k "$HERE/$name.py" "$size" >/dev/null 2>"$OUT/$name.log"
    ir="$(sed -n 's/^summary: *//p' "$file" 2>/dev/null)"
    if grep -q "cannot map the simulated RAM" "$OUT/$name.log"; then
        # The simulator maps its RAM at a fixed address; valgrind's own code
        # lies inside that window on some builds of valgrind.
        echo "$name: the simulator could not map its RAM under valgrind (see $OUT/$name.log)" >&2
        status=1
        continue
    fi
    printf '%-12s %8s %16s\n' "$name" "$size" "$ir"
done
exit "${status:-0}"
