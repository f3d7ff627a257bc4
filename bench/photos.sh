#!/usr/bin/env bash
# Photo album benchmark: IMAGES JPEG photos of 4000x3000 (a noisy ImageMagick
# plasma, each file rolled by its own offset, 4:2:0 at quality 90 by cjpeg;
# made once into a cache directory) scanned into an album by thumbkp-cli, which
# decodes large JPEGs at 1/8 scale for their thumbnails, beside vipsthumbnail
# (libvips, which shrinks on load too) and ImageMagick -thumbnail 80x80 with
# -define jpeg:size=160x160, one thread each, images per second in one run.
# Usage: bench/photos.sh [IMAGES [RUNS]] (default 200 photos, 1 run; with
# more runs the best of each contender counts). The photos are kept in
# $THUMBKP_PHOTO_CACHE (default ~/.cache/thumbkp-bench/photos-4000x3000).
# Needs the native build (build/native, made when missing), ImageMagick,
# libjpeg-turbo's cjpeg and libvips-tools.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
IMAGES=${1:-200}
RUNS=${2:-1}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
CACHE=${THUMBKP_PHOTO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/thumbkp-bench/photos-4000x3000}
WORK=$(mktemp -d /tmp/thumbkp-photos-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "${THUMBKP_JOBS:-3}" --target thumbkp-cli >/dev/null
CLI=$BUILD/bin/thumbkp-cli

mkdir -p "$CACHE"
if [ ! -f "$CACHE/base.ppm" ]; then
    echo "== making the picture the photos are rolled from (4000x3000 plasma with noise)"
    convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x1 -depth 8 PPM:"$CACHE/plasma.ppm" 2>/dev/null
    convert "$CACHE/plasma.ppm" -seed 3 -attenuate 0.5 +noise Gaussian -depth 8 PPM:"$CACHE/base.ppm.part"
    mv "$CACHE/base.ppm.part" "$CACHE/base.ppm"
    rm -f "$CACHE/plasma.ppm"
fi
made=0
for i in $(seq 1 "$IMAGES"); do
    photo=$CACHE/photo$(printf %04d "$i").jpg
    [ -s "$photo" ] && continue
    [ "$made" = 0 ] && echo "== making the photos missing from $CACHE"
    convert "$CACHE/base.ppm" -roll +$((i * 37))+$((i * 23)) PPM:- |
        cjpeg -quality 90 -sample 2x2 -outfile "$photo.part"
    mv "$photo.part" "$photo"
    made=$((made + 1))
done
mkdir -p "$WORK/photos" "$WORK/vips" "$WORK/magick"
for i in $(seq 1 "$IMAGES"); do
    ln -s "$CACHE/photo$(printf %04d "$i").jpg" "$WORK/photos/"
done
MB=$(du -smL "$WORK/photos" | cut -f1)
cat "$WORK"/photos/*.jpg >/dev/null  # into the page cache for every contender

export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1
. "$ROOT/bench/besttime.sh"
calc() { python3 -c "import sys; print('%.2f' % eval(sys.argv[1]))" "$1"; }
report() {  # name, milliseconds
    printf '%-40s %8.2f s %6.1f images/s %6.1f MB/s\n' "$1" "$(calc "$2 / 1000")" "$(calc "$IMAGES * 1000 / $2")" \
        "$(calc "$MB * 1000 / $2")"
}

echo "== $IMAGES photos of 4000x3000, $MB MB; one thread each, best of $RUNS"
OURS=$(best "rm -f '$WORK/photos.alb' && '$CLI' album create '$WORK/photos.alb' --title bench >/dev/null &&
             '$CLI' album scan '$WORK/photos.alb' '$WORK/photos' --type jpg >/dev/null")
report "thumbkp-cli album scan" "$OURS"
VIPS=$(best "vipsthumbnail --size 80x80 -o '$WORK/vips/%s.jpg' '$WORK'/photos/*.jpg")
report "vipsthumbnail --size 80x80" "$VIPS"
MAGICK=$(best "mogrify -path '$WORK/magick' -format bmp -define jpeg:size=160x160 -thumbnail 80x80 '$WORK'/photos/*.jpg")
report "ImageMagick -thumbnail 80x80 (jpeg:size)" "$MAGICK"
echo "thumbkp-cli is $(calc "$VIPS / $OURS")x as fast as vipsthumbnail, $(calc "$MAGICK / $OURS")x as fast as ImageMagick"
