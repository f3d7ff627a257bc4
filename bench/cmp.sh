#!/usr/bin/env bash
# Installer archives: packed sizes of our -lh5- compressor against jlha's
# (jlha c0o5, raw streams compared, headers left out) on an executable of
# ours and on text (the repository's C++ sources), and expansion time of
# thumbkp-cmp expand (the installer's decoder) against lhasa x on jlha's
# archive of the same file, both writing to /dev/shm; the best of RUNS runs.
# Usage: bench/cmp.sh [RUNS] (default 10). Needs the native build
# (build/native, made when missing), jlha-utils and lhasa.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-10}
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
SHM=$(mktemp -d /dev/shm/thumbkp-cmp-bench.XXXXXX)
trap 'rm -rf "$SHM"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cmp" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target thumbkp-cmp >/dev/null
CMP=$BUILD/bin/thumbkp-cmp

# The executable: the Win32 program when it has been built, else our native tool.
EXE=$ROOT/build/win/bin/thumbkp.exe
[ -f "$EXE" ] || EXE=$CMP
mkdir -p "$SHM/in"
cp "$EXE" "$SHM/in/PROGRAM.EXE"
find "$ROOT/thumbkp" "$ROOT/ksetup" "$ROOT/tools" -name '*.cpp' -o -name '*.h' | sort | xargs cat > "$SHM/in/SOURCES.TXT"

. "$ROOT/bench/besttime.sh"
best() {  # best wall time of RUNS runs of the command line, in milliseconds
    python3 - "$RUNS" "$1" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    took = time.perf_counter() - start
    best = took if best is None or took < best else best
print(f"{best * 1000:.1f}")
PY
}

stream_bytes() {  # the packed size of the first member of an archive (ours or level-0 LHA)
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
offset = 7 if sys.argv[2] == "lha" else 2
print(struct.unpack_from("<I", data, offset)[0])
PY
}

for name in PROGRAM.EXE SOURCES.TXT; do
    file=$SHM/in/$name
    "$CMP" pack "$SHM/ours.cmp" "$file"
    (cd "$SHM/in" && jlha c0o5q "$SHM/peer.lzh" "$name" >/dev/null 2>&1)
    ours=$(stream_bytes "$SHM/ours.cmp" cmp)
    peer=$(stream_bytes "$SHM/peer.lzh" lha)
    mkdir -p "$SHM/ours-out" "$SHM/peer-out"
    ours_ms=$(best "'$CMP' expand '$SHM/ours.cmp' '$SHM/ours-out'")
    peer_ms=$(best "cd '$SHM/peer-out' && lhasa xfq '$SHM/peer.lzh'")
    python3 - "$name" "$(stat -c %s "$file")" "$ours" "$peer" "$ours_ms" "$peer_ms" <<'PY'
import sys
name, size, ours, peer, ours_ms, peer_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
print(f"{name}: {size} bytes; packed ours {ours}, jlha {peer} (ours/jlha {ours / peer:.3f}); "
      f"expand ours {ours_ms} ms, lhasa {peer_ms} ms (ours/lhasa {ours_ms / peer_ms:.2f})")
PY
    # The line bench/run.sh collects.
    bench_compare "expand $name" "'$CMP' expand '$SHM/ours.cmp' '$SHM/ours-out'" lhasa \
        "cd '$SHM/peer-out' && lhasa xfq '$SHM/peer.lzh'"
    rm -f "$SHM/ours.cmp" "$SHM/peer.lzh"
done
