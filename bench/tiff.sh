#!/usr/bin/env bash
# Tagged image file reading benchmark: one 3000x2000 RGB picture as LZW with
# horizontal differencing, PackBits and uncompressed files (written by
# ppm2tiff, strips of 8 rows), read by thumbkp-cli info (start, read,
# normalise) beside tifftopnm to /dev/null and cat in the same run; the best
# of RUNS runs counts.
# Usage: bench/tiff.sh [RUNS] (default 10). Needs the native build
# (build/native, made when missing), ImageMagick (to make the picture),
# libtiff's tools and netpbm.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-10}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-tiff-bench.XXXXXX)
SHM=$(mktemp -d /dev/shm/thumbkp-tiff-bench.XXXXXX)
trap 'rm -rf "$WORK" "$SHM"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp-cli >/dev/null
CLI=$BUILD/bin/thumbkp-cli

echo "== making a 3000x2000 picture (ImageMagick plasma)"
convert -size 3000x2000 plasma:fractal -seed 7 -depth 8 PPM:"$WORK/picture.ppm" 2>/dev/null
ppm2tiff -c lzw:2 -r 8 "$WORK/picture.ppm" "$WORK/lzw.tif"
ppm2tiff -c packbits -r 8 "$WORK/picture.ppm" "$WORK/packbits.tif"
ppm2tiff -c none -r 8 "$WORK/picture.ppm" "$WORK/none.tif"
cat "$WORK"/*.tif >/dev/null  # into the page cache for every contender

. "$ROOT/bench/besttime.sh"
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "== as programs (best of $RUNS, milliseconds; ratios to tifftopnm, and for uncompressed to cat into memory)"
for name in lzw packbits none; do
    file=$WORK/$name.tif
    SIZE_MB=$(python3 -c "import os, sys; print('%.1f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$file")
    OURS=$(best "'$CLI' info '$file' > /dev/null")
    THEIRS=$(best "tifftopnm '$file' > /dev/null 2>&1")
    line="$name ($SIZE_MB MB): thumbkp-cli info $OURS ($(ratio "$OURS" "$THEIRS")x tifftopnm), tifftopnm $THEIRS"
    if [ "$name" = none ]; then
        CAT_MEMORY=$(best "cat '$file' > '$SHM/copy'")
        line="$line, cat to /dev/shm $CAT_MEMORY (thumbkp-cli $(ratio "$OURS" "$CAT_MEMORY")x)"
    fi
    echo "$line"
done

# The lines bench/run.sh collects.
for name in lzw packbits none; do
    bench_compare "$name.tif" "'$CLI' info '$WORK/$name.tif'" tifftopnm "tifftopnm '$WORK/$name.tif'"
done
