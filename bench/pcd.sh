#!/usr/bin/env bash
# Photo CD decoding benchmark: one picture that ImageMagick writes as a Photo
# CD file, decoded at Base (768x512) and at 16 Base (3072x2048) by Thumbkeep
# (thumbkp-cli convert --pcd-size 3|5 to an uncompressed bitmap in memory,
# /dev/shm) beside ImageMagick in the same run (convert at Base to a PPM in
# memory; for 16 Base, Base enlarged with its linear filter, since the file
# holds no refinements), as ratios; the best of RUNS runs counts.
# Usage: bench/pcd.sh [RUNS] (default 10). Needs the native build (build/native,
# made when missing) and ImageMagick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-10}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-pcd-bench.XXXXXX)
SHM=$(mktemp -d /dev/shm/thumbkp-pcd-bench.XXXXXX)
trap 'rm -rf "$WORK" "$SHM"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp-cli >/dev/null
CLI=$BUILD/bin/thumbkp-cli

convert -size 768x512 plasma:fractal -seed 7 -depth 8 "$WORK/picture.ppm" 2>/dev/null
convert "$WORK/picture.ppm" "$WORK/picture.pcd"
cat "$WORK/picture.pcd" >/dev/null

. "$ROOT/bench/besttime.sh"
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "== best of $RUNS, milliseconds; ratio ours / ImageMagick's"
OURS=$(best "'$CLI' convert '$WORK/picture.pcd' '$SHM/base.bmp' --pcd-size 3 --subformat 1 --yes >/dev/null 2>&1")
THEIRS=$(best "convert '$WORK/picture.pcd' '$SHM/base.ppm'")
echo "Base (768x512): thumbkp-cli $OURS, ImageMagick $THEIRS, ratio $(ratio "$OURS" "$THEIRS")"
OURS=$(best "'$CLI' convert '$WORK/picture.pcd' '$SHM/16base.bmp' --pcd-size 5 --subformat 1 --yes >/dev/null 2>&1")
THEIRS=$(best "convert '$WORK/picture.pcd' -filter Triangle -resize '3072x2048!' '$SHM/16base.ppm'")
echo "16 Base (3072x2048): thumbkp-cli $OURS, ImageMagick $THEIRS, ratio $(ratio "$OURS" "$THEIRS")"

# The lines bench/run.sh collects.
bench_compare "Base" "'$CLI' convert '$WORK/picture.pcd' '$SHM/base.bmp' --pcd-size 3 --subformat 1 --yes" \
    ImageMagick "convert '$WORK/picture.pcd' '$SHM/base.ppm'"
