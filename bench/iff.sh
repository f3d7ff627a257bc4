#!/usr/bin/env bash
# IFF reading benchmark: a 3000x2000 picture of 256 colours as an 8-plane ILBM
# (ByteRun1 and raw, both written by ppmtoilbm), read by Thumbkeep
# (thumbkp-cli info: the whole reader and the normalisation), by ilbmtoppm
# (to /dev/null) and copied by cat into memory; best of RUNS, with ratios to
# cat. Usage: bench/iff.sh [RUNS] (default 5). Needs the native build
# (build/native, made when missing), netpbm and ImageMagick.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-5}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-iff-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
export MAGICK_THREAD_LIMIT=1

echo "== generating a 3000x2000 picture of 256 colours"
convert -size 3000x2000 plasma:fractal -seed 7 -colors 256 -depth 8 "ppm:$WORK/picture.ppm" 2>/dev/null ||
    convert -size 3000x2000 gradient:red-blue -colors 256 -depth 8 "ppm:$WORK/picture.ppm"
ppmtoilbm -fixplanes 8 "$WORK/picture.ppm" >"$WORK/packed.iff" 2>/dev/null
ppmtoilbm -fixplanes 8 -cmethod none "$WORK/picture.ppm" >"$WORK/raw.iff" 2>/dev/null

. "$ROOT/bench/besttime.sh"
# Best wall-clock seconds of RUNS runs of a command line.
best() {
    python3 - "$RUNS" "$@" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
print("%.4f" % min(times))
PY
}
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
rate() { python3 -c "import sys; print('%.0f' % (float(sys.argv[1]) / 1e6 / float(sys.argv[2])))" "$1" "$2"; }

for kind in packed raw; do
    file="$WORK/$kind.iff"
    bytes=$(stat -c %s "$file")
    cat "$file" >/dev/null  # into the page cache for every contender
    echo "== $kind ILBM: $((bytes / 1024)) KB (best of $RUNS)"
    c=$(best "cat '$file' >/dev/null")
    t=$(best "'$CLI' info '$file' >/dev/null")
    n=$(best "ilbmtoppm '$file' >/dev/null")
    printf '%-22s %8s s  %5s MB/s  %6s x cat\n' "cat" "$c" "$(rate "$bytes" "$c")" "1.00"
    printf '%-22s %8s s  %5s MB/s  %6s x cat\n' "thumbkp-cli info" "$t" "$(rate "$bytes" "$t")" "$(ratio "$t" "$c")"
    printf '%-22s %8s s  %5s MB/s  %6s x cat\n' "ilbmtoppm" "$n" "$(rate "$bytes" "$n")" "$(ratio "$n" "$c")"
    echo "thumbkp-cli / ilbmtoppm: $(ratio "$t" "$n")"
done

# The lines bench/run.sh collects.
for kind in packed raw; do
    bench_compare "$kind.iff" "'$CLI' info '$WORK/$kind.iff'" ilbmtoppm "ilbmtoppm '$WORK/$kind.iff'"
done
