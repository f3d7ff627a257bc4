#!/bin/sh
# Runs the libFuzzer harnesses in a clang build of its own, each on a copy of
# its seed corpus and regressions; new crashes are left in
# BUILD/findings/<harness>/ (copy each to fuzz/regressions/<harness>/ once fixed).
#
#   fuzz/run.sh [SECONDS [HARNESS[:RUNS] ...]]
#
# Every harness (or those named) runs for SECONDS seconds (default 60), or
# until it has made RUNS executions when a count is given. fuzz/targets.txt
# holds the execution counts the harnesses are run to before a release:
#   fuzz/run.sh 3600 $(grep -v '^#' fuzz/targets.txt)
# THUMBKP_FUZZ_PARALLEL=N runs N harnesses at once (default 1). Each harness's
# figures (executions, seconds, findings) are printed and gathered in
# BUILD/summary.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${THUMBKP_FUZZ_BUILD:-$root/build-fuzz}

# One harness: run_one NAME RUNS SECONDS (RUNS 0: no count).
if [ "${1:-}" = "--one" ]; then
    name=$2 runs=$3 seconds=$4
    program="$build/bin/fuzz_$name"
    [ -x "$program" ] || { echo "no harness $name" >&2; exit 1; }
    work="$build/work/$name"
    findings="$build/findings/$name"
    mkdir -p "$work" "$findings"
    if [ -d "$here/corpus/$name" ]; then cp -n "$here/corpus/$name"/* "$work"/ 2>/dev/null || true; fi
    if [ -d "$here/regressions/$name" ]; then cp -n "$here/regressions/$name"/* "$work"/ 2>/dev/null || true; fi
    limit=""
    [ "$runs" -gt 0 ] && limit="-runs=$runs"
    before=$(ls "$findings" | wc -l)
    start=$(date +%s)
    result=ok
    # shellcheck disable=SC2086
    if ! "$program" "$work" $limit -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
            -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$name.log" 2>&1; then
        result="failed: see $build/$name.log and $findings/"
    fi
    elapsed=$(( $(date +%s) - start ))
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -n 1)
    found=$(( $(ls "$findings" | wc -l) - before ))
    line=$(printf '%-14s %10s executions %6s s %3s findings  %s' "$name" "${executions:-?}" "$elapsed" "$found" "$result")
    echo "$line"
    echo "$line" >>"$build/summary.txt"
    [ "$result" = ok ]
    exit
fi

seconds=${1:-60}
[ $# -gt 0 ] && shift
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTHUMBKP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${THUMBKP_FUZZ_BUILD_JOBS:-8}" >/dev/null
if [ $# -eq 0 ]; then
    for program in "$build"/bin/fuzz_*; do set -- "$@" "${program##*/fuzz_}"; done
fi
: >"$build/summary.txt"
for target in "$@"; do
    name=${target%%:*}
    runs=0
    [ "$name" != "$target" ] && runs=${target#*:}
    echo "$name $runs $seconds"
done | xargs -P "${THUMBKP_FUZZ_PARALLEL:-1}" -n 3 "$0" --one
