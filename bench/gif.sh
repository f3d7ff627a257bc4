#!/bin/bash
# GIF decoding and encoding beside giflib's gif2rgb and ImageMagick, in one run.
# Two 256-colour 2000x1500 pictures made by ImageMagick: a photograph-like one
# (a plasma fractal, dithered to 256 colours: noisy, so it compresses poorly)
# and a flat drawing (a few large shapes over a gradient band, 256 colours in
# the table). Figures are megapixels per second, best of RUNS (default 5),
# each a whole process run:
#   decode   thumbkp-cli info FILE.gif (read, normalise, print the size)
#            gif2rgb -1 -o /dev/null FILE.gif
#            convert FILE.gif null:
#   encode   thumbkp-cli convert FILE.bmp OUT.gif, less the time of reading FILE.bmp
#            convert FILE.gif OUT.gif, less the time of reading FILE.gif
#   bench/gif.sh [RUNS]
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
for tool in convert gif2rgb; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (ImageMagick, giflib-tools)" >&2; exit 1; }
done
export MAGICK_THREAD_LIMIT=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=2000 height=1500
megapixels=$(echo "$width * $height / 1000000" | bc -l)

convert -size ${width}x${height} -seed 7 plasma:fractal -blur 0x1 -colors 256 "$work/photo.gif"
convert -size ${width}x${height} xc:'#f0f0e0' \
    \( -size ${width}x60 gradient:'#ff0000-#0000ff' \) -geometry +0+0 -composite \
    -fill '#3060a0' -draw 'rectangle 100,100 900,700' -fill '#c03020' -draw 'circle 1400,800 1400,1300' \
    -fill '#208040' -draw 'polygon 200,1400 800,900 1000,1450' \
    -stroke black -strokewidth 6 -draw 'line 0,750 2000,750' +antialias +dither -colors 256 "$work/drawing.gif"
for picture in photo drawing; do
    "$cli" convert "$work/$picture.gif" "$work/$picture.bmp" --subformat 1 --yes >/dev/null
done

. "$here/besttime.sh"
rate() { echo "$megapixels / $1" | bc -l; }

printf '%-9s %-8s %12s %12s %12s %9s %9s\n' picture step "Thumbkeep" "gif2rgb" "ImageMagick" "vs giflib" "vs IM"
for picture in photo drawing; do
    gif=$work/$picture.gif bmp=$work/$picture.bmp
    ours=$(rate "$(best_seconds "$cli" info "$gif")")
    giflib=$(rate "$(best_seconds gif2rgb -1 -o /dev/null "$gif")")
    magick_read=$(best_seconds convert "$gif" null:)
    magick=$(rate "$magick_read")
    printf '%-9s %-8s %12.1f %12.1f %12.1f %8.1fx %8.1fx\n' "$picture" decode "$ours" "$giflib" "$magick" \
        "$(echo "$ours / $giflib" | bc -l)" "$(echo "$ours / $magick" | bc -l)"

    bmp_read=$(best_seconds "$cli" info "$bmp")
    ours_write=$(best_seconds "$cli" convert "$bmp" "$work/ours.gif" --yes)
    magick_write=$(best_seconds convert "$gif" "$work/magick.gif")
    ours=$(rate "$(echo "$ours_write - $bmp_read" | bc -l)")
    magick=$(rate "$(echo "$magick_write - $magick_read" | bc -l)")
    printf '%-9s %-8s %12.1f %12s %12.1f %9s %8.1fx\n' "$picture" encode "$ours" "-" "$magick" "-" \
        "$(echo "$ours / $magick" | bc -l)"
    printf '%-9s sizes: ours %d bytes, ImageMagick %d bytes\n' "$picture" \
        "$(stat -c %s "$work/ours.gif")" "$(stat -c %s "$work/magick.gif")"
done

# The lines bench/run.sh collects.
for picture in photo drawing; do
    bench_compare "$picture.gif" "'$cli' info '$work/$picture.gif'" gif2rgb "gif2rgb -1 -o /dev/null '$work/$picture.gif'"
done
