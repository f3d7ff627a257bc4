#!/usr/bin/env bash
# Dr. Halo benchmark: a 4000x3000 picture (8 bits, 256 colours) written as a
# .cut file and its .pal by thumbkp-cli, then read by thumbkp-cli info beside
# ImageMagick and GraphicsMagick decoding the same file (to null:) and cat of
# both files; best of RUNS each, as ratios to ImageMagick.
# Usage: bench/cut.sh [RUNS] (default 3). Needs the native build (build/native,
# made when missing), ImageMagick and GraphicsMagick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-3}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-cut-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1  # one thread, as Thumbkeep has

echo "== a 4000x3000 picture of 256 colours as CUT+PAL"
convert -size 4000x3000 plasma:fractal -seed 7 -colors 256 -type Palette BMP3:"$WORK/picture.bmp" 2>/dev/null
"$CLI" convert "$WORK/picture.bmp" "$WORK/picture.cut" --yes
MB=$(python3 -c "import os, sys; print('%.1f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$WORK/picture.cut")
echo "picture.cut: $MB MB"

. "$ROOT/bench/besttime.sh"
# Best wall-clock time of RUNS runs of a command, in seconds.
best() {
    python3 - "$RUNS" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print("%.3f" % min(times))
PY
}

cat "$WORK/picture.cut" "$WORK/picture.pal" >/dev/null  # into the page cache for every contender
OURS=$(best "$CLI" info "$WORK/picture.cut")
IM=$(best convert "cut:$WORK/picture.cut" null:)
GM=$(best gm convert "cut:$WORK/picture.cut" null:)
CAT=$(best cat "$WORK/picture.cut" "$WORK/picture.pal")
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
printf '%-28s %8s s  %6s x ImageMagick\n' "thumbkp-cli info (ReadCut)" "$OURS" "$(ratio "$OURS" "$IM")"
printf '%-28s %8s s  %6s x ImageMagick\n' "ImageMagick convert null:" "$IM" "1.00"
printf '%-28s %8s s  %6s x ImageMagick\n' "GraphicsMagick convert null:" "$GM" "$(ratio "$GM" "$IM")"
printf '%-28s %8s s  %6s x ImageMagick\n' "cat of .cut and .pal" "$CAT" "$(ratio "$CAT" "$IM")"

# The lines bench/run.sh collects.
bench_compare picture.cut "'$CLI' info '$WORK/picture.cut'" ImageMagick "convert 'cut:$WORK/picture.cut' null:"
