#!/bin/sh
# Builds the fuzz flavour and runs fuzz targets.
#
#   fuzz/run.sh SECONDS [TARGET...]   run each target (all by default) for
#                                     SECONDS, all targets in parallel
#   fuzz/run.sh --build               configure, build and make the seed
#                                     corpora only
#
# Environment:
#   TW_FUZZ_BUILD     build directory (default build-fuzz)
#   TW_FUZZ_CXX       clang++ to build with (default clang++-14)
#   TW_FUZZ_CORPUS    corpus root, one directory per target (default
#                     fuzz/corpus; generated, never committed)
#   TW_FUZZ_JOBS      processes per target (default 1); they share the corpus
#   TW_FUZZ_TIMEOUT   seconds one input may run before it counts as a hang
#                     (default 10)
#   TW_FUZZ_NO_BUILD  set to 1 to use what is built (parallel ctest runs)
#   TW_FUZZ_ARGS      extra libFuzzer options
# Crashing inputs land in $TW_FUZZ_BUILD/artifacts/<target>/, logs in
# $TW_FUZZ_BUILD/logs/. Prints one line per target with the number of
# executions; exits 1 if any target found a crash, hang or leak.
set -u
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TW_FUZZ_BUILD:-$ROOT/build-fuzz}"
CXX_BIN="${TW_FUZZ_CXX:-clang++-14}"
CORPUS="${TW_FUZZ_CORPUS:-$ROOT/fuzz/corpus}"
JOBS="${TW_FUZZ_JOBS:-1}"
TIMEOUT="${TW_FUZZ_TIMEOUT:-10}"
ALL_TARGETS="$(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')"

build() {
    if [ ! -f "$BUILD/build.ninja" ]; then
        CXX="$CXX_BIN" cmake -G Ninja -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Checked -DTW_FUZZ=ON \
            >"$BUILD.configure.log" 2>&1 || { cat "$BUILD.configure.log" >&2; exit 1; }
    fi
    ninja -C "$BUILD" -j "${TW_JOBS:-8}" fuzz_targets zvy-cross >"$BUILD/build-fuzz.log" 2>&1 \
        || { tail -50 "$BUILD/build-fuzz.log" >&2; exit 1; }
}

seed() {
    for t in "$@"; do
        if [ ! -d "$CORPUS/$t" ] || [ -z "$(ls -A "$CORPUS/$t" 2>/dev/null)" ]; then
            python3 "$ROOT/fuzz/make_corpus.py" --zvy-cross "$BUILD/zvy-cross" "$CORPUS" "$t" || exit 1
        fi
    done
}

if [ "${1:-}" = "--build" ]; then
    mkdir -p "$(dirname "$BUILD")"
    build
    # shellcheck disable=SC2086
    seed $ALL_TARGETS
    echo "fuzz: built $(echo $ALL_TARGETS | wc -w) targets in $BUILD"
    exit 0
fi

if [ $# -lt 1 ]; then
    echo "usage: fuzz/run.sh SECONDS [TARGET...] | fuzz/run.sh --build" >&2
    exit 2
fi
SECONDS_EACH="$1"
shift
TARGETS="${*:-$ALL_TARGETS}"

if [ "${TW_FUZZ_NO_BUILD:-0}" != 1 ]; then
    mkdir -p "$(dirname "$BUILD")"
    build
fi
# shellcheck disable=SC2086
seed $TARGETS

mkdir -p "$BUILD/logs"
pids=""
for t in $TARGETS; do
    if [ ! -x "$BUILD/fuzz/$t" ]; then
        echo "fuzz: no target $t (built: $(echo $ALL_TARGETS))" >&2
        exit 2
    fi
    mkdir -p "$BUILD/artifacts/$t"
    j=0
    while [ "$j" -lt "$JOBS" ]; do
        # stdout (program output) is dropped; stderr keeps libFuzzer's and
        # the sanitizers' reports.
        # shellcheck disable=SC2086
        "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" -rss_limit_mb=2048 \
            -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t/" \
            ${TW_FUZZ_ARGS:-} "$CORPUS/$t" >"$BUILD/logs/$t.$j.log" 2>&1 &
        pids="$pids $!"
        j=$((j + 1))
    done
done

status=0
for p in $pids; do
    wait "$p" || status=1
done

for t in $TARGETS; do
    execs=0
    j=0
    while [ "$j" -lt "$JOBS" ]; do
        n="$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/logs/$t.$j.log" | tail -1)"
        execs=$((execs + ${n:-0}))
        if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*libFuzzer: (deadly signal|timeout|out-of-memory))' "$BUILD/logs/$t.$j.log"; then
            echo "fuzz: $t: failure, see $BUILD/logs/$t.$j.log:" >&2
            grep -E 'ERROR|SUMMARY|Test unit written|runtime error' "$BUILD/logs/$t.$j.log" | head -8 >&2
            status=1
        fi
        j=$((j + 1))
    done
    echo "fuzz: $t: $execs executions in ${SECONDS_EACH}s x $JOBS job(s), corpus $(ls "$CORPUS/$t" | wc -l) inputs"
done
exit $status
