#!/usr/bin/env bash
# Scan benchmark: `thumbkp-cli album scan` of a folder of generated 24-bit BMPs
# (1024x768) and of a mixed folder (the same pictures as BMP, PCX, Targa, GIF,
# JPEG and Sun raster, written by thumbkp-cli convert), with one decoding
# thread and with one per core, beside ImageMagick `-thumbnail 80x80` and
# `vipsthumbnail -s 80x80` making thumbnails of the same files, each with one
# thread and then with one process per core (xargs -P). Wall time is the best
# of RUNS runs; peak memory is the maximum resident set of one run from
# /usr/bin/time -v (for the xargs lines: of the largest single process).
# Usage: bench/scan.sh [IMAGES] [RUNS] (default 240 pictures, 3 runs).
# Needs the native build (build/native, made when missing), ImageMagick and
# libvips-tools.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
IMAGES=${1:-240}
RUNS=${2:-3}
CORES=$(nproc)
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-scan-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$CORES" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
. "$ROOT/bench/besttime.sh"
calc() { python3 -c "import sys; print('%.2f' % eval(sys.argv[1]))" "$1"; }
# Peak resident memory of one run of the command line, in MB.
peak_mb() {
    /usr/bin/time -v bash -c "$1" 2>"$WORK/time.txt" >/dev/null
    awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$WORK/time.txt"
}

echo "== generating $IMAGES BMPs of 1024x768 (24-bit) and the mixed folder"
mkdir -p "$WORK/bmp" "$WORK/mixed" "$WORK/out"
convert -size 1024x768 plasma:fractal -seed 7 "$WORK/base.ppm" 2>/dev/null ||
    convert -size 1024x768 gradient:red-blue "$WORK/base.ppm"
for i in $(seq 1 "$IMAGES"); do
    convert "$WORK/base.ppm" -roll +$((i * 7))+$((i * 3)) BMP3:"$WORK/bmp/image$(printf %04d "$i").bmp"
done
formats=(bmp pcx tga gif jpg ras)
for i in $(seq 1 "$IMAGES"); do
    name=image$(printf %04d "$i")
    ext=${formats[$((i % ${#formats[@]}))]}
    "$CLI" convert "$WORK/bmp/$name.bmp" "$WORK/mixed/$name.$ext" --yes >/dev/null 2>&1 ||
        cp "$WORK/bmp/$name.bmp" "$WORK/mixed/$name.bmp"
done
"$CLI" album create "$WORK/empty.alb" --title bench >/dev/null
cat "$WORK"/bmp/* "$WORK"/mixed/* >/dev/null  # into the page cache for every contender

# One line: the folder, the contender, its command line.
row() {
    local folder=$1 name=$2 command=$3 ms mb
    ms=$(best "$command")
    mb=$(peak_mb "$command")
    echo "$folder|$name|$ms|$mb" >>"$WORK/rows.txt"
    printf '%-6s %-34s %9s ms %6s MB\n' "$folder" "$name" "$ms" "$mb"
}

for folder in bmp mixed; do
    files=$(ls "$WORK/$folder" | wc -l)
    echo "== $folder: $files files, $(du -sm "$WORK/$folder" | cut -f1) MB, $CORES cores"
    scan="cp $WORK/empty.alb $WORK/run.alb && $CLI album scan $WORK/run.alb $WORK/$folder"
    row "$folder" "thumbkp-cli, 1 thread" "$scan --threads 1 >/dev/null"
    row "$folder" "thumbkp-cli, $CORES threads" "$scan --threads 0 >/dev/null"
    magick="mogrify -path $WORK/out -format bmp -thumbnail 80x80"
    row "$folder" "ImageMagick -thumbnail, 1 thread" "MAGICK_THREAD_LIMIT=1 $magick $WORK/$folder/*"
    row "$folder" "ImageMagick -thumbnail, $CORES procs" \
        "ls -d $WORK/$folder/* | MAGICK_THREAD_LIMIT=1 xargs -P $CORES -n 4 $magick"
    vips="vipsthumbnail -s 80x80 -o $WORK/out/%s.v.bmp"
    row "$folder" "vipsthumbnail, 1 thread" "VIPS_CONCURRENCY=1 $vips $WORK/$folder/* 2>/dev/null"
    row "$folder" "vipsthumbnail, $CORES procs" \
        "ls -d $WORK/$folder/* | VIPS_CONCURRENCY=1 xargs -P $CORES -n 4 $vips 2>/dev/null"
done

echo
echo "== ratios (images per second; time against thumbkp-cli with 1 thread of the same folder)"
python3 - "$WORK/rows.txt" "$IMAGES" "$CORES" <<'PY'
import sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1])]
images, cores = int(sys.argv[2]), int(sys.argv[3])
print("| folder | line | s | images/s | × thumbkp 1 thread | peak MB |")
print("|---|---|---:|---:|---:|---:|")
for folder in ("bmp", "mixed"):
    mine = [r for r in rows if r[0] == folder]
    one = float(mine[0][2])
    for r in mine:
        ms = float(r[2])
        print("| %s | %s | %.2f | %.0f | %.2f | %s |" % (folder, r[1], ms / 1000, images * 1000 / ms, one / ms, r[3]))
    speedup = one / float(mine[1][2])
    print("| %s | speed-up with %d threads: %.2f (goal %.1f = 0.8 x cores) | | | | |" % (folder, cores, speedup, 0.8 * cores))
PY
