#!/usr/bin/env bash
# PCX reading benchmark: a 2000x1500 photograph-like picture and a flat
# drawing, each as a 24-bit and as a 256-colour PCX file written by ppmtopcx,
# read by thumbkp-cli info (the whole image through ReadImage) beside
# pcxtoppm decoding the same files and cat copying them, best of 5 runs of
# each. Prints megapixels per second, MB of file per second and the ratios.
# Usage: bench/pcx.sh. Needs the native build (build/native, made when
# missing), netpbm and ImageMagick (to make the pictures).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-pcx-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
RUNS=5
COPIES=4  # files read per run, so that each run lasts long enough to time

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli

echo "== making the pictures (2000x1500)"
convert -size 2000x1500 plasma:fractal -seed 7 -depth 8 "$WORK/photo.ppm" 2>/dev/null ||
    convert -size 2000x1500 gradient:red-blue -depth 8 "$WORK/photo.ppm"
convert -size 2000x1500 xc:white -fill '#3060c0' -draw 'rectangle 100,100 900,700' \
    -fill '#c03030' -draw 'circle 1400,800 1400,1300' -fill black -draw 'line 0,1499 1999,0' \
    -depth 8 "$WORK/drawing.ppm"
for picture in photo drawing; do
    ppmtopcx -24bit "$WORK/$picture.ppm" >"$WORK/$picture-24.pcx" 2>/dev/null
    pnmquant 256 "$WORK/$picture.ppm" 2>/dev/null | ppmtopcx -8bit >"$WORK/$picture-8.pcx" 2>/dev/null
done

now() { date +%s.%N; }
. "$ROOT/bench/besttime.sh"
# best TOOL FILE: the shortest of RUNS runs of TOOL over COPIES readings of FILE, in seconds.
best() {
    local tool=$1 file=$2 shortest="" t0 t1 run copy
    for run in $(seq "$RUNS"); do
        t0=$(now)
        for copy in $(seq "$COPIES"); do
            case $tool in
                ours) "$CLI" info "$file" >/dev/null ;;
                pcxtoppm) pcxtoppm "$file" >/dev/null 2>&1 ;;
                cat) cat "$file" >/dev/null ;;
            esac
        done
        t1=$(now)
        shortest=$(python3 -c "import sys; a=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(a if not b or a < float(b) else b)" "$t0" "$t1" "$shortest")
    done
    echo "$shortest"
}

printf '%-12s %10s %10s %10s %14s %9s\n' file ours pcxtoppm cat "ours/pcxtoppm" "ours/cat"
printf '%-12s %10s %10s %10s %14s %9s\n' "" "MP/s" "MP/s" "MB/s" "(speed)" "(MB/s)"
for file in photo-24 photo-8 drawing-24 drawing-8; do
    path=$WORK/$file.pcx
    cat "$path" >/dev/null  # into the page cache for every contender
    ours=$(best ours "$path")
    peer=$(best pcxtoppm "$path")
    copy=$(best cat "$path")
    python3 - "$file" "$(stat -c %s "$path")" "$ours" "$peer" "$copy" "$COPIES" <<'PY'
import sys
name, size, ours, peer, copy, copies = sys.argv[1], int(sys.argv[2]), *map(float, sys.argv[3:6]), int(sys.argv[6])
pixels = 2000 * 1500 * copies / 1e6
megabytes = size * copies / 1e6
print("%-12s %10.1f %10.1f %10.1f %14.2f %9.3f   (%.2f MB file; ours %.1f MB/s)" % (
    name, pixels / ours, pixels / peer, megabytes / copy, peer / ours, copy / ours, size / 1e6, megabytes / ours))
PY
done

# The lines bench/run.sh collects.
for file in photo-24 photo-8; do
    bench_compare "$file.pcx" "'$CLI' info '$WORK/$file.pcx'" pcxtoppm "pcxtoppm '$WORK/$file.pcx'"
done
