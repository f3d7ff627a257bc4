#!/usr/bin/env bash
# Album benchmark: scan a directory of generated 1024x768 BMPs into an album
# with thumbkp-cli, beside ImageMagick making 80x80 thumbnails of the same
# files (-sample and -thumbnail), then save and load an album of 5000 entries
# beside cat of the album file. Usage: bench/album.sh [IMAGES] (default 200).
# Needs the native build (build/native, made when missing) and ImageMagick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
IMAGES=${1:-200}
ENTRIES=5000
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-album-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
g++ -std=c++20 -O2 -fno-exceptions -I"$ROOT" bench/album_bench.cpp "$BUILD/libthumbkp_core.a" -o "$WORK/album_bench"

export MAGICK_THREAD_LIMIT=1  # one thread, as Thumbkeep has
now() { date +%s.%N; }
rate() { python3 -c "import sys; n,t=float(sys.argv[1]),float(sys.argv[2]); print('%.1f' % (n/t))" "$1" "$2"; }
elapsed() { python3 -c "import sys; print('%.3f' % (float(sys.argv[2])-float(sys.argv[1])))" "$1" "$2"; }

echo "== generating $IMAGES BMPs of 1024x768 (24-bit)"
mkdir -p "$WORK/images" "$WORK/sample" "$WORK/thumbnail"
convert -size 1024x768 plasma:fractal -seed 7 "$WORK/base.ppm" 2>/dev/null ||
    convert -size 1024x768 gradient:red-blue "$WORK/base.ppm"
for i in $(seq 1 "$IMAGES"); do
    convert "$WORK/base.ppm" -roll +$((i * 7))+$((i * 3)) BMP3:"$WORK/images/image$(printf %04d "$i").bmp"
done
MB=$(du -sm "$WORK/images" | cut -f1)
cat "$WORK"/images/*.bmp >/dev/null  # into the page cache for every contender

echo "== scanning into an album (thumbkp-cli album scan)"
"$CLI" album create "$WORK/scan.alb" --title bench
t0=$(now)
"$CLI" album scan "$WORK/scan.alb" "$WORK/images" --type bmp >/dev/null
t1=$(now)
T=$(elapsed "$t0" "$t1")
echo "thumbkp-cli scan:            $T s  $(rate "$IMAGES" "$T") images/s  $(rate "$MB" "$T") MB/s"

t0=$(now)
mogrify -path "$WORK/sample" -format bmp -sample 80x80 "$WORK"/images/*.bmp
t1=$(now)
T=$(elapsed "$t0" "$t1")
echo "ImageMagick -sample 80x80:   $T s  $(rate "$IMAGES" "$T") images/s  $(rate "$MB" "$T") MB/s"

t0=$(now)
mogrify -path "$WORK/thumbnail" -format bmp -thumbnail 80x80 "$WORK"/images/*.bmp
t1=$(now)
T=$(elapsed "$t0" "$t1")
echo "ImageMagick -thumbnail 80x80: $T s  $(rate "$IMAGES" "$T") images/s  $(rate "$MB" "$T") MB/s"

echo "== album of $ENTRIES entries: save and load (best of 5)"
"$WORK/album_bench" "$WORK/scan.alb" "$ENTRIES" "$WORK/big.alb" | tee "$WORK/album.txt"
FILE_MB=$(awk '/file_mb/ {print $2}' "$WORK/album.txt")
best=""
for round in 1 2 3 4 5; do
    t0=$(now)
    cat "$WORK/big.alb" >/dev/null
    t1=$(now)
    T=$(elapsed "$t0" "$t1")
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1])<float(sys.argv[2]) else 1)" "$T" "$best"; then best=$T; fi
done
echo "cat of the album file:       $best s  $(rate "$FILE_MB" "$best") MB/s"

# The lines bench/run.sh collects.
. "$ROOT/bench/besttime.sh"
bench_compare "load, $ENTRIES entries" "'$CLI' album list '$WORK/big.alb'" cat "cat '$WORK/big.alb'"
bench_compare "load and save, $ENTRIES entries" "'$CLI' album set '$WORK/big.alb' 1 --comment bench" cat \
    "cat '$WORK/big.alb' > '$WORK/copy.alb'"
