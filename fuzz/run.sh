#!/bin/sh
# Runs every libFuzzer harness for SECONDS seconds each (default 60), in a
# clang build of its own, on a copy of the seed corpus; new crashes are left in
# BUILD/findings/<harness>/ (copy each to fuzz/regressions/<harness>/ once fixed).
#   fuzz/run.sh [SECONDS]
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${THUMBKP_FUZZ_BUILD:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTHUMBKP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${THUMBKP_FUZZ_BUILD_JOBS:-8}" >/dev/null
status=0
for program in "$build"/bin/fuzz_*; do
    name=${program##*/fuzz_}
    work="$build/work/$name"
    findings="$build/findings/$name"
    mkdir -p "$work" "$findings"
    if [ -d "$here/corpus/$name" ]; then cp -n "$here/corpus/$name"/* "$work"/ 2>/dev/null || true; fi
    if [ -d "$here/regressions/$name" ]; then cp -n "$here/regressions/$name"/* "$work"/ 2>/dev/null || true; fi
    echo "== $name: $seconds s"
    if ! "$program" "$work" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
            -artifact_prefix="$findings/" -print_final_stats=1 \
            >"$build/$name.log" 2>&1; then
        echo "   $name failed: see $build/$name.log and $findings/"
        status=1
    fi
    grep -h -E '^stat::number_of_executed_units' "$build/$name.log" || true
done
exit $status
