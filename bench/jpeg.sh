#!/usr/bin/env bash
# JPEG decoding benchmark: 3000x2000 4:2:0 pictures, smooth and noisy, at
# qualities 75 and 90, sequential and progressive (cjpeg's progression; made
# here with ImageMagick and cjpeg), decoded from the
# page cache by ReadJpeg into its image in one process (bench/jpeg_bench.cpp)
# beside djpeg -dct int -nosmooth -ppm -outfile /dev/null (the same work: the
# integer transform, sample repetition, no disk), whose start-up (an 8x8 file)
# is subtracted; djpeg's default upsampling and djpeg without its SIMD code
# (JSIMD_FORCENONE=1) as context. The best of RUNS runs counts.
# Usage: bench/jpeg.sh [RUNS] (default 10). Needs the native build
# (build/native, made when missing), ImageMagick and libjpeg-turbo's tools.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-10}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-jpeg-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -f "$BUILD/libthumbkp_core.a" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp_core thumbkp-cli >/dev/null
g++ -std=c++20 -O2 -fno-exceptions -I"$ROOT" bench/jpeg_bench.cpp "$BUILD/libthumbkp_core.a" -o "$WORK/jpeg_bench"

echo "== making 3000x2000 pictures (ImageMagick plasma, and the same with noise)"
convert -seed 7 -size 3000x2000 plasma:fractal -blur 0x2 -depth 8 PPM:"$WORK/smooth.ppm" 2>/dev/null
convert "$WORK/smooth.ppm" -seed 7 -attenuate 2 +noise Gaussian -depth 8 PPM:"$WORK/noisy.ppm" 2>/dev/null
convert -size 8x8 xc:gray PPM:"$WORK/tiny.ppm"
for picture in smooth noisy; do
    for quality in 75 90; do
        cjpeg -quality "$quality" -sample 2x2 -outfile "$WORK/$picture-q$quality.jpg" "$WORK/$picture.ppm"
        cjpeg -quality "$quality" -sample 2x2 -progressive -outfile "$WORK/$picture-q$quality-progressive.jpg" \
            "$WORK/$picture.ppm"
    done
done
cjpeg -sample 2x2 -outfile "$WORK/tiny.jpg" "$WORK/tiny.ppm"
cat "$WORK"/*.jpg >/dev/null  # into the page cache for every contender

. "$ROOT/bench/besttime.sh"
calc() { python3 -c "import sys; print('%.2f' % eval(sys.argv[1]))" "$1"; }

NOSMOOTH="djpeg -dct int -nosmooth -ppm -outfile /dev/null"
START=$(best "$NOSMOOTH '$WORK/tiny.jpg'")
START_DEFAULT=$(best "djpeg -ppm -outfile /dev/null '$WORK/tiny.jpg'")
START_NOSIMD=$(best "JSIMD_FORCENONE=1 $NOSMOOTH '$WORK/tiny.jpg'")
echo "== decoding (best of $RUNS, milliseconds; djpeg's start-up on an 8x8 file, $START ms, subtracted)"
for picture in smooth noisy; do
    for name in q75 q90 q75-progressive q90-progressive; do
        file=$WORK/$picture-$name.jpg
        size=$(python3 -c "import os, sys; print('%.2f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$file")
        ours=$("$WORK/jpeg_bench" --runs "$RUNS" "$file" | cut -f2)
        nosmooth=$(calc "$(best "$NOSMOOTH '$file'") - $START")
        default=$(calc "$(best "djpeg -ppm -outfile /dev/null '$file'") - $START_DEFAULT")
        nosimd=$(calc "$(best "JSIMD_FORCENONE=1 $NOSMOOTH '$file'") - $START_NOSIMD")
        echo "$picture $name ($size MB): ReadJpeg $ours, djpeg -nosmooth $nosmooth ($(calc "$ours / $nosmooth")x)," \
             "djpeg default $default ($(calc "$ours / $default")x), -nosmooth without SIMD $nosimd ($(calc "$ours / $nosimd")x)"
    done
done

# The lines bench/run.sh collects.
for picture in smooth noisy; do
    for quality in 75 90; do
        file=$WORK/$picture-q$quality.jpg
        bench_compare "$picture q$quality" "'$BUILD/bin/thumbkp-cli' info '$file'" djpeg "$NOSMOOTH '$file'"
    done
done
