#!/bin/bash
# TIFF LZW encoding beside libtiff's tiffcp, in one run. A 3000x2000 RGB
# picture made by ImageMagick (a plasma fractal over a gradient: a photograph-
# like picture) as a bitmap and as an uncompressed TIFF. Figures are
# megapixels per second, best of RUNS (default 5), each a whole process run:
#   ours     thumbkp-cli convert FILE.bmp OUT.tif (LZW, no predictor), less
#            the time of thumbkp-cli info FILE.bmp (reading the bitmap)
#   tiffcp   tiffcp -c lzw FILE.tif OUT.tif, less the time of
#            tiffcp -c none FILE.tif OUT.tif (reading and storing the rows)
#   bench/tiff_write.sh [RUNS]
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
for tool in convert tiffcp; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (ImageMagick, libtiff-tools)" >&2; exit 1; }
done
export MAGICK_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=3000 height=2000
megapixels=$(echo "$width * $height / 1000000" | bc -l)

convert -size ${width}x${height} -seed 11 plasma:fractal -blur 0x1 -depth 8 -type TrueColor "BMP3:$work/picture.bmp"
convert "$work/picture.bmp" -compress none -depth 8 "$work/picture.tif"

. "$here/besttime.sh"
rate() { echo "$megapixels / $1" | bc -l; }

bmp_read=$(best_seconds "$cli" info "$work/picture.bmp")
ours_whole=$(best_seconds "$cli" convert "$work/picture.bmp" "$work/ours.tif" --yes)
stored=$(best_seconds tiffcp -c none "$work/picture.tif" "$work/stored.tif")
tiffcp_whole=$(best_seconds tiffcp -c lzw "$work/picture.tif" "$work/tiffcp.tif")
ours=$(rate "$(echo "$ours_whole - $bmp_read" | bc -l)")
peer=$(rate "$(echo "$tiffcp_whole - $stored" | bc -l)")
printf '%-14s %12s %12s %9s\n' step "Thumbkeep" "tiffcp" "ratio"
printf '%-14s %12.1f %12.1f %8.2fx\n' "LZW encode" "$ours" "$peer" "$(echo "$ours / $peer" | bc -l)"
printf '%-14s %12.1f %12.1f %8.2fx\n' "whole process" "$(rate "$ours_whole")" "$(rate "$tiffcp_whole")" \
    "$(echo "$tiffcp_whole / $ours_whole" | bc -l)"
printf 'sizes: ours %d bytes, tiffcp %d bytes\n' "$(stat -c %s "$work/ours.tif")" "$(stat -c %s "$work/tiffcp.tif")"

# The lines bench/run.sh collects.
bench_compare "LZW write" "'$cli' convert '$work/picture.bmp' '$work/ours.tif' --yes" tiffcp \
    "tiffcp -c lzw '$work/picture.tif' '$work/tiffcp.tif'"
