#!/usr/bin/env bash
# Imaging benchmark: on one 3000x2000 24-bit picture, megapixels per second of
# ResizeImage to 80x53, ordered dithering onto the colour cube, error
# diffusion onto the 16 colours and quantisation to 256 colours, beside
# ImageMagick doing the nearest equivalent in the same run (one thread).
# Usage: bench/run-imaging.sh [RUNS] (default 5; the best run counts).
# Needs the native build (build/native, made when missing) and ImageMagick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-5}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-imaging-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -f "$BUILD/libthumbkp_core.a" ] || [ ! -f "$BUILD/bin/thumbkp.dat" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp_core thumbkp_dat >/dev/null
g++ -std=c++20 -O2 -fno-exceptions -I"$ROOT" bench/imaging_bench.cpp "$BUILD/libthumbkp_core.a" -o "$WORK/imaging_bench"

echo "== Thumbkeep (in memory, best of $RUNS)"
"$WORK/imaging_bench" --runs "$RUNS" --ppm "$WORK/picture.ppm" --lookup "$BUILD/bin/thumbkp.dat" | tee "$WORK/ours.txt"

# The 16 colours of 4-bit results, as a palette picture for -remap.
printf 'P3\n16 1\n255\n0 0 0 191 0 0 0 191 0 191 191 0 0 0 191 191 0 191 0 191 191 192 192 192\n128 128 128 255 0 0 0 255 0 255 255 0 0 0 255 255 0 255 0 255 255 255 255 255\n' >"$WORK/sixteen.ppm"

export MAGICK_THREAD_LIMIT=1
best() {  # best wall time of RUNS runs of the command, in seconds
    local best="" t0 t1 t
    for _ in $(seq 1 "$RUNS"); do
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s.%N)
        t=$(python3 -c "print(float('$t1') - float('$t0'))")
        best=$(python3 -c "b='$best'; print(min(float(b), $t) if b else $t)")
    done
    echo "$best"
}

echo "== ImageMagick $(convert -version | head -1 | awk '{print $3}') (one thread, best of $RUNS, reading the picture subtracted)"
READ=$(best convert "$WORK/picture.ppm" null:)
printf '%-10s %10.6f s\n' read "$READ"
: >"$WORK/theirs.txt"
# peer NAME REPEATS OPERATION...: the operation REPEATS times on clones of the
# picture within one command, so that fast operations outweigh the reading.
peer() {
    local name=$1 repeats=$2
    shift 2
    local args=() t
    for _ in $(seq 1 "$repeats"); do args+=("(" +clone "$@" ")" +delete); done
    if [ "$repeats" = 1 ]; then args=("$@"); fi
    t=$(best convert "$WORK/picture.ppm" "${args[@]}" null:)
    python3 - "$name" "$t" "$READ" "$repeats" <<'PY' | tee -a "$WORK/theirs.txt"
import sys
name, total, read, repeats = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
work = max(total - read, 1e-6) / repeats
print("%-10s %10.6f s %10.1f MP/s" % (name, work, 6.0 / work))
PY
}
peer resize 200 -sample 80x53!
peer halve 1 -sample 1500x1000!
peer ordered 1 -ordered-dither o8x8,6
peer diffuse16 1 -dither FloydSteinberg -remap "$WORK/sixteen.ppm"
peer quantize 1 -dither FloydSteinberg -colors 256

echo "== ratio (Thumbkeep MP/s / ImageMagick MP/s)"
python3 - "$WORK/ours.txt" "$WORK/theirs.txt" <<'PY'
import sys
def rates(path):
    return {line.split()[0]: float(line.split()[-2]) for line in open(path) if line.strip()}
ours, theirs = rates(sys.argv[1]), rates(sys.argv[2])
for name in ("resize", "halve", "ordered", "diffuse16", "quantize"):
    print("%-10s %6.2fx" % (name, ours[name] / theirs[name]))
PY
