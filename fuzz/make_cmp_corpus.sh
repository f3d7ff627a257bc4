#!/bin/sh
# Makes the seed corpus of the installer's archive harness (fuzz/harnesses/cmp.cpp)
# with our own packer: small archives of a few members, and raw streams.
#   fuzz/make_cmp_corpus.sh BUILD_DIR      (a native build with bin/thumbkp-cmp)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cmp=$1/bin/thumbkp-cmp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$here/corpus/cmp"
mkdir -p "$out"
head -c 3000 "$root/README.md" > "$work/TEXT.TXT"
: > "$work/EMPTY.DAT"
printf 'A' > "$work/ONE.BIN"
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 300) & 255 for i in range(20000)))" > "$work/RUNS.BIN"
"$cmp" pack "$work/all.cmp" "$work/TEXT.TXT" "$work/EMPTY.DAT" "$work/ONE.BIN" "$work/RUNS.BIN"
"$cmp" pack --single "$work/setup.inf" "$work/TEXT.TXT"
for piece in 0 1 2 3; do
    mode=$(printf %03o $((piece * 2)))
    { printf "\\$mode"; cat "$work/all.cmp"; } > "$out/archive-p$piece"
    { printf "\\$mode"; cat "$work/setup.inf"; } > "$out/single-p$piece"
done
# Raw streams: the packed data of one member, its 16-bit expanded size first.
python3 - "$work/all.cmp" "$out" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 0
while data[at] != 0:
    length = data[at]
    header = data[at + 2:at + 2 + length]
    packed, expanded = struct.unpack_from("<II", header)
    name = header[15:15 + header[14]].decode().lower()
    stream = data[at + 2 + length:at + 2 + length + packed]
    for piece in range(4):
        with open(f"{sys.argv[2]}/raw-{name}-p{piece}", "wb") as f:
            f.write(bytes([1 | piece << 1]) + struct.pack("<H", min(expanded, 65535)) + stream)
    at += 2 + length + packed
PY
