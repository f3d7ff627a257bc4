#!/bin/sh
# Makes the seed corpus of the bitmap harnesses from small pictures written by
# our own writer (through thumbkp-cli) and by tests/fixtures/make_bmp_fixtures.py.
#   fuzz/make_corpus.sh BUILD_DIR      (a native build with bin/thumbkp-cli)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=$1/bin/thumbkp-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tests/fixtures/make_bmp_fixtures.py" "$work/src"
mkdir -p "$work/out"
for source in "$work"/src/small-*.bmp; do
    name=$(basename "$source" .bmp)
    for subformat in 0 1 2; do
        "$cli" convert "$source" "$work/out/$name-s$subformat.bmp" --subformat "$subformat" --yes 2>/dev/null || true
    done
done
cp "$work"/src/small-*.bmp "$work/out/"
for harness in bmp dib rle expandrle; do mkdir -p "$here/corpus/$harness"; done
for file in "$work"/out/*.bmp; do
    name=$(basename "$file" .bmp)
    cp "$file" "$here/corpus/bmp/$name"
    # dib: the first byte is the report after which to abort (0: never).
    for abort in 0 2 5; do
        { printf "\\$(printf %03o "$abort")"; cat "$file"; } > "$here/corpus/dib/$name-a$abort"
    done
done
for file in "$work"/out/*-s2.bmp "$work"/src/small-rle8.bmp; do
    cp "$file" "$here/corpus/rle/$(basename "$file" .bmp)"
done
printf '\033GH' > "$here/corpus/rle/compuserve-signature"
# expandrle: kind byte, width - 1 and height - 1 (16-bit), then the stream.
python3 - "$here/corpus/expandrle" "$work"/out/*-s2.bmp "$work"/src/small-rle8.bmp <<'PY'
import os, struct, sys
target = sys.argv[1]
for path in sys.argv[2:]:
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, _, compression = struct.unpack_from("<iiHHI", data, 18)
    if compression not in (1, 2):
        continue
    kind = 0 if compression == 1 else 1
    for abort in (0, 3):
        seed = bytes([kind | (abort << 1)]) + struct.pack("<HH", width - 1, height - 1) + data[offset:]
        name = os.path.splitext(os.path.basename(path))[0] + "-a%d" % abort
        open(os.path.join(target, name), "wb").write(seed)
PY
# album: the first byte holds the report after which to abort the load (low
# four bits, 0: never) and the allocation after which the heap fails (high four
# bits, 0: never); the rest is an album file saved by our own album code, or
# the same album turned into a version-1 file (no disk IDs).
mkdir -p "$here/corpus/album" "$work/album/images/sub"
cp "$work"/src/small-win8.bmp "$work"/src/small-win24.bmp "$work"/src/small-os2-1.bmp "$work/album/images/"
cp "$work"/src/win8-odd.bmp "$work"/src/small-rle8.bmp "$work/album/images/sub/"
"$cli" album create "$work/album/empty.alb" --title "Empty" >/dev/null
"$cli" album create "$work/album/small.alb" --title "Small pictures" >/dev/null
"$cli" album scan "$work/album/small.alb" "$work/album/images" --recursive >/dev/null
# 52 images: a second thumbnail block.
mkdir -p "$work/album/many"
for n in $(seq 10 61); do cp "$work"/src/small-win4.bmp "$work/album/many/p$n.bmp"; done
"$cli" album create "$work/album/many.alb" --title "Two blocks" >/dev/null
"$cli" album scan "$work/album/many.alb" "$work/album/many" >/dev/null
"$cli" album set "$work/album/small.alb" 1 --comment "first
line	tab" --keyword 1=red --keyword 10=last >/dev/null
python3 - "$work/album" "$here/corpus/album" <<'PY'
import os, struct, sys
source, target = sys.argv[1:]
def version1(data):
    count, = struct.unpack_from("<I", data, 69)
    out = bytearray(data[:1024])
    out[18] = 1
    at = 1024
    for _ in range(count):
        at += 12  # the disk ID, which version 1 does not have
        fixed = 256 + 24 + 250 + 262
        out += data[at:at + fixed + 40]
        size, = struct.unpack_from("<I", data, at + fixed + 20)
        at += fixed + 40
        produced = 0
        while produced < size:
            code = data[at]
            if code < 193:
                out.append(code); at += 1; produced += 1
            else:
                out += data[at:at + 2]; at += 2; produced += code - 192
    return bytes(out)
for name in ("empty", "small", "many"):
    data = open(os.path.join(source, name + ".alb"), "rb").read()
    for version, content in ((2, data), (1, version1(data))):
        for first in (0x00, 0x02, 0x70) if name == "many" else (0x00, 0x02, 0x10, 0x30, 0x50, 0x70):
            with open(os.path.join(target, "%s-v%d-%02x" % (name, version, first)), "wb") as seed:
                seed.write(bytes([first]) + content)
PY
# packbits: the meaning of control byte 128 (low bit), the row length
# (16-bit, plus one), then rows packed under each writer's limits, and streams
# that cut packets at a row's end, use 128 or stop inside a packet.
mkdir -p "$here/corpus/packbits"
python3 - "$here/corpus/packbits" <<'PY'
import os, random, struct, sys
target = sys.argv[1]
def pack(row, shortest, longest_run, longest_literal):
    out, literals, at = bytearray(), bytearray(), 0
    def flush():
        if literals:
            out.append(len(literals) - 1); out.extend(literals); literals.clear()
    while at < len(row):
        run = 1
        while run < longest_run and at + run < len(row) and row[at + run] == row[at]:
            run += 1
        if run >= shortest:
            flush(); out.extend((257 - run, row[at])); at += run; continue
        for value in row[at:at + run]:
            literals.append(value)
            if len(literals) == longest_literal:
                flush()
        at += run
    flush()
    return bytes(out)
def seed(name, control128, row_bytes, stream):
    with open(os.path.join(target, name), "wb") as out:
        out.write(bytes([control128]) + struct.pack("<H", row_bytes - 1) + stream)
generator = random.Random(11)
rows = [bytes([0] * 40 + [1, 2, 2, 3] + [9] * 100 + [generator.randrange(4) for _ in range(56)]) for _ in range(3)]
rows.append(bytes(generator.randrange(256) for _ in range(200)))
for name, limits in (("ilbm", (2, 127, 127)), ("macpaint", (3, 72, 72)), ("tiff", (2, 73, 72))):
    seed("rows-" + name, 0, 200, b"".join(pack(row, *limits) for row in rows))
seed("cut-literal", 0, 3, bytes([4, 1, 2, 3, 4, 5, 1, 6, 7, 0, 8]))
seed("cut-run", 0, 3, bytes([252, 9, 0, 1, 255, 2]))
seed("control-128-nothing", 0, 3, bytes([128, 2, 1, 2, 3, 128]))
seed("control-128-run", 1, 130, bytes([128, 7, 0, 8]))
seed("ends-inside-literal", 0, 8, bytes([254, 1, 5, 1, 2]))
PY
ls "$here"/corpus/* | head -100
# iff: interleaved, HAM, half-brite, masked and chunky pictures from
# tests/fixtures/make_iff_fixtures.py, and small bitmaps of each depth written
# by our own writer in both sub-formats.
mkdir -p "$here/corpus/iff" "$work/iff"
python3 "$root/tests/fixtures/make_iff_fixtures.py" "$work/iff"
for source in "$work"/src/small-win1.bmp "$work"/src/small-win4.bmp "$work"/src/small-win8.bmp; do
    name=$(basename "$source" .bmp)
    for subformat in 0 1; do
        "$cli" convert "$source" "$work/iff/$name-s$subformat.iff" --subformat "$subformat" --yes 2>/dev/null || true
    done
done
for file in "$work"/iff/*; do
    name=$(basename "$file")
    cp "$file" "$here/corpus/iff/${name%.*}"
done
