#!/usr/bin/env bash
# Sun raster benchmark: a 4000x3000 picture read as a raster file (24 bits and
# 8 bits with a map, written by pnmtorast -standard) by thumbkp-cli info
# (ReadImage: read, decode, normalise), beside rasttopnm decoding it to
# /dev/null and cat copying it; best of RUNS each, as times and ratios.
# Usage: bench/ras.sh [RUNS] (default 5). Needs the native build (build/native,
# made when missing), netpbm and ImageMagick (to make the picture).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-5}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-ras-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli

echo "== making a 4000x3000 picture"
convert -size 4000x3000 plasma:fractal -seed 7 -depth 8 "$WORK/picture.ppm" 2>/dev/null ||
    convert -size 4000x3000 gradient:red-blue -depth 8 "$WORK/picture.ppm"
pnmtorast -standard "$WORK/picture.ppm" > "$WORK/rgb.ras" 2>/dev/null
# 6 levels a channel: at most 216 colours, so pnmtorast writes 8 bits with a map.
convert "$WORK/picture.ppm" -posterize 6 "$WORK/posterized.ppm"
pnmtorast -standard "$WORK/posterized.ppm" > "$WORK/mapped.ras" 2>/dev/null

. "$ROOT/bench/besttime.sh"
# The best time of RUNS runs of a command, in seconds.
best() {
    python3 - "$RUNS" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append(time.perf_counter() - start)
print("%.4f" % min(times))
PY
}

printf '%-8s %8s %12s %12s %12s %14s %12s\n' file MB thumbkp-cli rasttopnm cat rasttopnm/ours ours/cat
for name in rgb mapped; do
    file="$WORK/$name.ras"
    cat "$file" >/dev/null  # into the page cache for every contender
    mb=$(python3 -c "import os,sys; print('%.1f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$file")
    ours=$(best "$CLI" info "$file")
    theirs=$(best rasttopnm "$file")
    copy=$(best cat "$file")
    python3 - "$name" "$mb" "$ours" "$theirs" "$copy" <<'PY'
import sys
name, mb, ours, theirs, copy = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
print("%-8s %8s %11.3fs %11.3fs %11.3fs %14.2f %12.2f" % (name, mb, ours, theirs, copy, theirs / ours, ours / copy))
PY
done

# The lines bench/run.sh collects.
for name in rgb mapped; do
    bench_compare "$name.ras" "'$CLI' info '$WORK/$name.ras'" rasttopnm "rasttopnm '$WORK/$name.ras'"
done
