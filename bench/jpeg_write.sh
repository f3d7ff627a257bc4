#!/bin/bash
# JPEG encoding beside libjpeg-turbo's cjpeg at quality 99, in one run. Two
# 3000x2000 RGB pictures made by ImageMagick, each as a bitmap and as a PPM:
# smooth (a blurred plasma fractal, photograph-like) and noisy (the plasma
# with strong noise). Best of RUNS (default 5) whole-process runs, in seconds:
#   ours       thumbkp-cli convert FILE.bmp OUT.jpg (quality 99, 4:2:0), less
#              the time of thumbkp-cli info FILE.bmp (reading the bitmap)
#   cjpeg      cjpeg -quality 99 FILE.ppm (4:2:0, integer DCT, SIMD), whole
#   cjpeg C    the same with JSIMD_FORCENONE=1 (its scalar code), whole
# The ratios are cjpeg's time over ours (above 1: we are faster).
#   bench/jpeg_write.sh [RUNS]
set -eu
runs=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build/native
cli=$build/bin/thumbkp-cli
if [ ! -x "$cli" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target thumbkp-cli >/dev/null
fi
for tool in convert cjpeg bc; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (ImageMagick, libjpeg-turbo-progs, bc)" >&2; exit 1; }
done
export MAGICK_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=3000 height=2000

convert -size ${width}x${height} -seed 11 plasma:fractal -blur 0x2 -depth 8 -type TrueColor "BMP3:$work/smooth.bmp"
convert "$work/smooth.bmp" -seed 5 -attenuate 3 +noise Gaussian -depth 8 -type TrueColor "BMP3:$work/noisy.bmp"
for picture in smooth noisy; do convert "$work/$picture.bmp" "$work/$picture.ppm"; done

. "$here/besttime.sh"

printf '%-8s %10s %10s %10s %10s %10s %14s %14s\n' picture "ours s" "cjpeg s" "cjpeg C s" ratio "ratio C" "ours bytes" "cjpeg bytes"
for picture in smooth noisy; do
    read_time=$(best_seconds "$cli" info "$work/$picture.bmp")
    whole=$(best_seconds "$cli" convert "$work/$picture.bmp" "$work/ours.jpg" --yes)
    ours=$(echo "$whole - $read_time" | bc -l)
    peer=$(best_seconds cjpeg -quality 99 -outfile "$work/cjpeg.jpg" "$work/$picture.ppm")
    scalar=$(JSIMD_FORCENONE=1 best_seconds env JSIMD_FORCENONE=1 cjpeg -quality 99 -outfile "$work/cjpeg.jpg" "$work/$picture.ppm")
    printf '%-8s %10.3f %10.3f %10.3f %9.2fx %9.2fx %14d %14d\n' "$picture" "$ours" "$peer" "$scalar" \
        "$(echo "$peer / $ours" | bc -l)" "$(echo "$scalar / $ours" | bc -l)" \
        "$(stat -c %s "$work/ours.jpg")" "$(stat -c %s "$work/cjpeg.jpg")"
done

# The lines bench/run.sh collects.
for picture in smooth noisy; do
    bench_compare "$picture write" "'$cli' convert '$work/$picture.bmp' '$work/ours.jpg' --yes" cjpeg \
        "cjpeg -quality 99 -outfile '$work/cjpeg.jpg' '$work/$picture.ppm'"
done
