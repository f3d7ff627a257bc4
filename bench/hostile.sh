#!/usr/bin/env bash
# Hostile headers: tiny files that declare huge pictures, read by thumbkp-cli
# info with the default pixel limit and with the largest one ([Image]
# MaxMegapixels=4000), beside bmptopnm reading the same file; wall time and
# peak memory of each (/usr/bin/time), best of RUNS.
#   tall.bmp  64 bytes, 1 x 1,073,741,811 pixels of 1 bit (4 GB of rows)
#   wide.bmp  1,080 bytes, 30000 x 30000 of 8 bits in an RLE8 stream that ends at once
# Usage: bench/hostile.sh [RUNS] (default 3). Needs the native build
# (build/native, made when missing), netpbm and /usr/bin/time.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-3}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-hostile-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli

python3 - "$WORK" <<'PY'
import struct, sys
work = sys.argv[1]
def bmp(width, height, bits, compression, data):
    colors = 1 << bits
    offset = 14 + 40 + 4 * colors
    table = b"".join(bytes([i * 255 // (colors - 1)] * 3 + [0]) for i in range(colors))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                       len(data) if compression else 0, 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data
open(work + "/tall.bmp", "wb").write(bmp(1, 1073741811, 1, 0, b"\x80\0\0\0\0\0")[:64])
open(work + "/wide.bmp", "wb").write(bmp(30000, 30000, 8, 1, b"\0\1"))
PY
mkdir -p "$WORK/largest"
printf '[Image]\r\nMaxMegapixels=4000\r\n' > "$WORK/largest/thumbkp.ini"

# "seconds kilobytes": the best wall time of RUNS runs and the peak memory.
measure() {
    python3 - "$RUNS" "$@" <<'PY'
import os, subprocess, sys, tempfile, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times, memory = [], 0
report = tempfile.mktemp()
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
    memory = max(memory, int(open(report).read().split()[-1]))
os.remove(report)
print("%.4f %d" % (min(times), memory))
PY
}

printf '%-9s %-24s %10s %12s\n' file reader seconds "peak KB"
for name in tall wide; do
    file="$WORK/$name.bmp"
    read -r s m < <(cd "$WORK" && measure "$CLI" info "$file")
    printf '%-9s %-24s %10s %12s\n' "$name.bmp" "thumbkp-cli (250 MP)" "$s" "$m"
    read -r s m < <(cd "$WORK/largest" && measure "$CLI" info "$file")
    printf '%-9s %-24s %10s %12s\n' "$name.bmp" "thumbkp-cli (4000 MP)" "$s" "$m"
    if command -v bmptopnm >/dev/null; then
        read -r s m < <(measure bmptopnm "$file")
        printf '%-9s %-24s %10s %12s\n' "$name.bmp" "bmptopnm" "$s" "$m"
    fi
done
