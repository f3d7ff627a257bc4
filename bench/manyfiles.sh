#!/usr/bin/env bash
# A scan of many small files: COUNT 16x12 bitmaps scanned into an empty album,
# then COUNT more into that album, where every file is first looked for among
# the entries already there. Thumbkeep's lines are `thumbkp-cli album scan`
# natively and (with the Win32 build and Wine) under Wine; the peer is
# ImageMagick's `identify` of the same files as one process, which opens and
# reads every file too. Seconds of one run each (the second scan depends on
# the first); the per-file figure shows how the search grows with the album.
# Usage: bench/manyfiles.sh [COUNT] (default 5000). Needs the native build
# (build/native, made when missing).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
COUNT=${1:-5000}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WIN_BUILD=${THUMBKP_WIN_BUILD:-$ROOT/build/win}
# Lower case throughout: the scan opens the album's lower-case paths, and
# under Wine each upper-case letter on the way costs a search of its folder.
WORK=/tmp/thumbkp-manyfiles-bench-$$
rm -rf "$WORK" && mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli

python3 - "$WORK" "$COUNT" <<'PY'
import os, struct, sys
work, count = sys.argv[1], int(sys.argv[2])
width, height = 16, 12
row_bytes = (width * 3 + 3) & ~3
for folder in ("first", "second"):
    os.makedirs(os.path.join(work, folder))
for n in range(2 * count):
    pixels = bytes([(n * 7) % 256, (n * 3) % 256, n % 256] * width).ljust(row_bytes, b"\0") * height
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    folder = "first" if n < count else "second"
    with open(os.path.join(work, folder, "p%06d.bmp" % n), "wb") as out:
        out.write(header + pixels)
PY

. "$ROOT/bench/besttime.sh"
runs=1  # the second scan depends on the first: one run of each
row() {  # LINE SECONDS
    printf '| %s | %.2f | %.2f |\n' "$1" "$2" "$(echo "$2 * 1000 / $COUNT" | bc -l)"
}

echo "== $COUNT files into an empty album, then $COUNT more"
echo "| line | s | ms per file |"
echo "|---|---:|---:|"
"$CLI" album create "$WORK/native.alb" --title Many >/dev/null
row "thumbkp-cli album scan, empty album" "$(best_seconds "$CLI" album scan "$WORK/native.alb" "$WORK/first")"
row "thumbkp-cli album scan, album of $COUNT" "$(best_seconds "$CLI" album scan "$WORK/native.alb" "$WORK/second")"

if [ -x "$WIN_BUILD/bin/thumbkp-cli.exe" ] && command -v wine >/dev/null; then
    . "$ROOT/scripts/wine-env.sh"
    trap 'wine_env_stop; rm -rf "$WORK"' EXIT
    # A prefix of its own, kept between runs: a brand-new one is slow for a while.
    wine_env_prepare "$ROOT/build/wine-bench" && wine_env_start "$WIN_BUILD/bin"
    at() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
    WIN_CLI=$WIN_BUILD/bin/thumbkp-cli.exe
    wine "$WIN_CLI" album create "$(at "$WORK/win.alb")" --title Many >/dev/null 2>&1
    row "thumbkp-cli.exe album scan under Wine, empty album" \
        "$(best_seconds wine "$WIN_CLI" album scan "$(at "$WORK/win.alb")" "$(at "$WORK/first")")"
    row "thumbkp-cli.exe album scan under Wine, album of $COUNT" \
        "$(best_seconds wine "$WIN_CLI" album scan "$(at "$WORK/win.alb")" "$(at "$WORK/second")")"
fi
if command -v identify >/dev/null; then
    row "ImageMagick identify of the first files" "$(best_seconds identify "$WORK"/first/*.bmp)"
fi
