#!/usr/bin/env bash
# Reading the formats that have no benchmark of their own beside their netpbm
# readers: Windows bitmaps (24 bits, and 8 bits run-length coded), a GEM
# image and a MacPaint page, each written by thumbkp-cli convert from a
# 3000x2000 plasma (the MacPaint page is its 576x720 black-and-white
# reduction). thumbkp-cli info (ReadImage, normalising, one line) beside
# bmptopnm, gemtopnm and macptopbm writing to /dev/null; best of RUNS runs of
# each, through bench_compare (besttime.sh). The small MacPaint page mostly
# measures the start of both programs.
#   bench/formats.sh [RUNS]      (default 5)
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-5}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-formats-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" --target thumbkp-cli >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
export MAGICK_THREAD_LIMIT=1

echo "== making the pictures (3000x2000)"
convert -size 3000x2000 plasma:fractal -seed 7 -depth 8 BMP3:"$WORK/source24.bmp" 2>/dev/null
convert "$WORK/source24.bmp" -colors 256 -type Palette BMP3:"$WORK/source8.bmp"
"$CLI" convert "$WORK/source24.bmp" "$WORK/rgb24.bmp" --subformat 1 --yes >/dev/null
"$CLI" convert "$WORK/source8.bmp" "$WORK/rle8.bmp" --subformat 2 --yes >/dev/null
convert "$WORK/source24.bmp" -monochrome BMP3:"$WORK/source1.bmp"
"$CLI" convert "$WORK/source1.bmp" "$WORK/picture.img" --yes >/dev/null
"$CLI" convert "$WORK/source8.bmp" "$WORK/page.mac" --yes >/dev/null
cat "$WORK"/* >/dev/null  # into the page cache for every contender
ls -l "$WORK"

. "$ROOT/bench/besttime.sh"
bench_compare "24-bit BMP" "'$CLI' info '$WORK/rgb24.bmp'" bmptopnm "bmptopnm '$WORK/rgb24.bmp'"
bench_compare "8-bit RLE BMP" "'$CLI' info '$WORK/rle8.bmp'" bmptopnm "bmptopnm '$WORK/rle8.bmp'"
bench_compare "GEM IMG" "'$CLI' info '$WORK/picture.img'" gemtopnm "gemtopnm '$WORK/picture.img'"
bench_compare "MacPaint" "'$CLI' info '$WORK/page.mac'" macptopbm "macptopbm '$WORK/page.mac'"
