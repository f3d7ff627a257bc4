#!/usr/bin/env bash
# WPG reading benchmark: one 4000x3000 picture (8 bits, 256 colours, written
# by our own writer) read by thumbkp-cli info, beside ImageMagick (and
# GraphicsMagick when it is there) decoding the same file to null:, and cat of
# the file. Best of RUNS (default 5); prints seconds, MB/s and ratios.
# Usage: bench/wpg.sh [RUNS]. Needs the native build (build/native, made when
# missing) and ImageMagick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-5}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-wpg-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1  # one thread, as Thumbkeep has

echo "== making a 4000x3000 picture of 256 colours"
convert -size 4000x3000 plasma:fractal -seed 7 -colors 256 -type Palette BMP3:"$WORK/picture.bmp" 2>/dev/null ||
    convert -size 4000x3000 gradient:red-blue -colors 256 -type Palette BMP3:"$WORK/picture.bmp"
"$CLI" convert "$WORK/picture.bmp" "$WORK/picture.wpg" --subformat 0 --yes
"$CLI" info "$WORK/picture.wpg"
MB=$(python3 -c "import os,sys; print('%.2f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$WORK/picture.wpg")
echo "file: $MB MB"
cat "$WORK/picture.wpg" >/dev/null  # into the page cache for every contender

. "$ROOT/bench/besttime.sh"
# best SECONDS of RUNS runs of a command
best() {
    python3 - "$RUNS" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print("%.4f" % min(times))
PY
}
ours=$(best "$CLI" info "$WORK/picture.wpg")
im=$(best convert "wpg:$WORK/picture.wpg" null:)
copy=$(best cat "$WORK/picture.wpg")
gm=""
if command -v gm >/dev/null; then gm=$(best gm convert "wpg:$WORK/picture.wpg" null:); fi

python3 - "$MB" "$ours" "$im" "$copy" "$gm" <<'PY'
import sys
mb, ours, im, copy = (float(v) for v in sys.argv[1:5])
gm = float(sys.argv[5]) if sys.argv[5] else None
print("%-28s %8.3f s %9.1f MB/s" % ("thumbkp-cli info", ours, mb / ours))
print("%-28s %8.3f s %9.1f MB/s  ratio %.1fx" % ("ImageMagick convert null:", im, mb / im, im / ours))
if gm is not None:
    print("%-28s %8.3f s %9.1f MB/s  ratio %.1fx" % ("GraphicsMagick convert null:", gm, mb / gm, gm / ours))
print("%-28s %8.3f s %9.1f MB/s  ratio %.2fx" % ("cat", copy, mb / copy, copy / ours))
PY

# The lines bench/run.sh collects.
bench_compare picture.wpg "'$CLI' info '$WORK/picture.wpg'" ImageMagick "convert 'wpg:$WORK/picture.wpg' null:"
