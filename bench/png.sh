#!/usr/bin/env bash
# PNG decoding benchmark: a photo-sized picture (4000x3000, ImageMagick's
# plasma) as an 8-bit RGB PNG written by ImageMagick (its default filters and
# compression) and the same picture as written by our writer, decoded by
# Thumbkeep beside pngtopnm and Pillow in the same run; the best of RUNS runs
# counts. Figures are MB of decoded RGB pixels (3 bytes each) per second.
#   - thumbkp-cli info: start, read, normalise (a whole process);
#   - pngtopnm to /dev/null (a whole process);
#   - Pillow: Image.open(...).load() timed inside one Python process (its
#     start-up left out), and the same as a whole process.
# Usage: bench/png.sh [RUNS] (default 5). Needs the native build (build/native,
# made when missing), ImageMagick, netpbm and Pillow (/usr/bin/python3).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-5}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-png-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp-cli >/dev/null
CLI=$BUILD/bin/thumbkp-cli
PYTHON=/usr/bin/python3
WIDTH=4000
HEIGHT=3000

echo "== making a ${WIDTH}x${HEIGHT} picture (ImageMagick plasma)"
convert -seed 7 -size ${WIDTH}x${HEIGHT} plasma:fractal -depth 8 -blur 0x1 "png24:$WORK/magick.png" 2>/dev/null
convert "$WORK/magick.png" BMP3:"$WORK/picture.bmp"
"$CLI" convert "$WORK/picture.bmp" "$WORK/ours.png" --yes
cat "$WORK"/*.png >/dev/null  # into the page cache for every contender

. "$ROOT/bench/besttime.sh"
PIXEL_MB=$(python3 -c "import sys; print(int(sys.argv[1]) * int(sys.argv[2]) * 3 / 1e6)" $WIDTH $HEIGHT)
rate() { python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / (float(sys.argv[2]) / 1000)))" "$PIXEL_MB" "$1"; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) / float(sys.argv[1])))" "$1" "$2"; }

echo "== decoding (best of $RUNS; MB of RGB pixels per second; ratio: their time / ours)"
for name in magick ours; do
    file=$WORK/$name.png
    SIZE_MB=$(python3 -c "import os, sys; print('%.1f' % (os.path.getsize(sys.argv[1]) / 1e6))" "$file")
    OURS=$(best "'$CLI' info '$file' > /dev/null")
    NETPBM=$(best "pngtopnm '$file' > /dev/null 2>&1")
    PILLOW_PROCESS=$(best "$PYTHON -c \"from PIL import Image; Image.open('$file').load()\"")
    PILLOW=$("$PYTHON" - "$file" "$RUNS" <<'PY'
import sys, time
from PIL import Image
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    Image.open(sys.argv[1]).load()
    took = time.perf_counter() - start
    best = took if best is None or took < best else best
print("%.2f" % (best * 1000))
PY
)
    echo "$name.png ($SIZE_MB MB): thumbkp-cli info $(rate "$OURS") MB/s ($OURS ms);" \
        "pngtopnm $(rate "$NETPBM") MB/s ($(ratio "$OURS" "$NETPBM")x);" \
        "Pillow load $(rate "$PILLOW") MB/s ($(ratio "$OURS" "$PILLOW")x), as a process $(rate "$PILLOW_PROCESS") MB/s ($(ratio "$OURS" "$PILLOW_PROCESS")x)"
done
