#!/usr/bin/env bash
# Targa reading benchmark: one 3000x2000 24-bit picture as an uncompressed and
# a run-length coded Targa file (written by thumbkp-cli), read by Thumbkeep
# beside tgatoppm and cat in the same run; the best of RUNS runs counts.
#   - in one process (bench/tga_bench.cpp): ReadTga and ReadImage beside
#     reading the file into a new block of memory as cat does;
#   - as programs: thumbkp-cli info (start, read, normalise), tgatoppm to
#     /dev/null, cat to a file in memory (/dev/shm) and cat to /dev/null.
# Usage: bench/tga.sh [RUNS] (default 10). Needs the native build (build/native,
# made when missing), ImageMagick (to make the picture) and netpbm.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-10}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-tga-bench.XXXXXX)
SHM=$(mktemp -d /dev/shm/thumbkp-tga-bench.XXXXXX)
trap 'rm -rf "$WORK" "$SHM"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp_core thumbkp-cli >/dev/null
g++ -std=c++20 -O2 -fno-exceptions -I"$ROOT" bench/tga_bench.cpp "$BUILD/libthumbkp_core.a" -o "$WORK/tga_bench"
CLI=$BUILD/bin/thumbkp-cli

echo "== making a 3000x2000 picture (ImageMagick plasma)"
convert -size 3000x2000 plasma:fractal -seed 7 -depth 8 BMP3:"$WORK/picture.bmp" 2>/dev/null
"$CLI" convert "$WORK/picture.bmp" "$WORK/raw.tga" --subformat 1 --yes
"$CLI" convert "$WORK/picture.bmp" "$WORK/rle.tga" --subformat 0 --yes
cat "$WORK"/*.tga >/dev/null  # into the page cache for every contender

echo "== in one process (best of $RUNS)"
"$WORK/tga_bench" --runs "$RUNS" "$WORK/raw.tga" "$WORK/rle.tga" | sed "s|$WORK/||"

. "$ROOT/bench/besttime.sh"
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "== as programs (best of $RUNS, milliseconds, ratio to cat into memory)"
for name in raw rle; do
    file=$WORK/$name.tga
    SIZE_MB=$(python3 -c "import os, sys; print('%.1f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$file")
    CAT_MEMORY=$(best "cat '$file' > '$SHM/copy'")
    CAT_NULL=$(best "cat '$file' > /dev/null")
    OURS=$(best "'$CLI' info '$file' > /dev/null")
    THEIRS=$(best "tgatoppm '$file' > /dev/null 2>&1")
    echo "$name ($SIZE_MB MB): thumbkp-cli info $OURS ($(ratio "$OURS" "$CAT_MEMORY")x)," \
        "tgatoppm $THEIRS ($(ratio "$THEIRS" "$CAT_MEMORY")x), cat to /dev/shm $CAT_MEMORY, cat to /dev/null $CAT_NULL"
done

# The lines bench/run.sh collects.
for name in raw rle; do
    bench_compare "$name.tga" "'$CLI' info '$WORK/$name.tga'" tgatoppm "tgatoppm '$WORK/$name.tga'"
done
