#!/bin/sh
# Makes the seed corpus of the bitmap harnesses from small pictures written by
# our own writer (through thumbkp-cli) and by tests/fixtures/make_bmp_fixtures.py,
# and the LZW harness's streams from a small encoder of its own.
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
# Bitmaps in the layouts of current programs (large headers, masks, top-down).
python3 "$root/tests/fixtures/make_modern_bmp_fixtures.py" "$here/corpus/bmp"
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
# lzw: a parameter byte (bit 0 most significant bit first, bit 1 early width
# change, bits 2-4 root size - 1, bits 5-7 feed piece size), the output room - 1,
# then a stream made by the small greedy encoder below, in the GIF and the TIFF
# variants, and a few hand-made code lists (no clear first, a code not yet in
# the table, a code beyond the table).
mkdir -p "$here/corpus/lzw"
python3 - "$here/corpus/lzw" <<'PY'
import os, random, sys
target = sys.argv[1]
def pack(codes, msb):
    out, bits, count = bytearray(), 0, 0
    for value, width in codes:
        if msb:
            bits, count = (bits << width) | value, count + width
            while count >= 8:
                count -= 8; out.append((bits >> count) & 255)
        else:
            bits, count = bits | (value << count), count + width
            while count >= 8:
                out.append(bits & 255); bits >>= 8; count -= 8
    if count:
        out.append(((bits << (8 - count)) if msb else bits) & 255)
    return bytes(out)
def encode(pixels, root, tiff):
    clear = 1 << root
    late = 0 if tiff else 1
    limit = 4094 if tiff else 4096
    codes, width = [(clear, root + 1)], root + 1
    table, nxt, prefix = {}, clear + 2, None
    for pixel in pixels:
        if prefix is None:
            prefix = pixel; continue
        if (prefix, pixel) in table:
            prefix = table[(prefix, pixel)]; continue
        codes.append((prefix, width))
        table[(prefix, pixel)] = nxt
        nxt += 1
        if nxt == limit:
            codes.append((clear, width)); table, nxt, width = {}, clear + 2, root + 1
        elif nxt >= (1 << width) + late and width < 12:
            width += 1
        prefix = pixel
    if prefix is not None:
        codes.append((prefix, width))
        if tiff:
            nxt += 1
            if nxt >= (1 << width) and width < 12: width += 1
    codes.append((clear + 1, width))
    codes.append((0, width))
    return pack(codes, tiff)
def seed(name, root, tiff, piece, room, stream):
    head = (1 if tiff else 0) | (2 if tiff else 0) | ((root - 1) << 2) | (piece << 5)
    open(os.path.join(target, name), "wb").write(bytes([head, room - 1]) + stream)
rng = random.Random(7)
for tiff in (False, True):
    kind = "tiff" if tiff else "gif"
    for root in (2, 4, 8):
        top = (1 << root) - 1
        noise = [rng.randrange(top + 1) for _ in range(5000 if root == 8 else 600)]
        runs = [top] * 500 + [n & 1 for n in range(1, 40) for _ in range(n)] + [0] * 300
        seed("%s-%d-noise" % (kind, root), root, tiff, 4, 254 if root == 8 else 37, encode(noise, root, tiff))
        seed("%s-%d-runs" % (kind, root), root, tiff, 1, 16, encode(runs, root, tiff))
# 2-bit roots: clear 4, end 5, first free code 6.
seed("gif-2-no-clear-first", 2, False, 0, 1, pack([(1, 3), (2, 3), (6, 3), (5, 4)], False))
seed("gif-2-not-yet-in-table", 2, False, 0, 3, pack([(4, 3), (1, 3), (6, 3), (7, 3), (5, 4)], False))
seed("gif-2-beyond-table", 2, False, 0, 2, pack([(4, 3), (1, 3), (7, 3), (2, 3)], False))
seed("tiff-8-two-clears", 8, True, 0, 5, pack([(256, 9), (256, 9), (65, 9), (258, 9), (257, 9)], True))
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
# pcx: the first byte is the report after which to abort (0: never; a report
# comes before each row); the rest is a PCX file written by our own writer at
# every depth (through thumbkp-cli) or by tests/fixtures/make_pcx_fixtures.py.
mkdir -p "$here/corpus/pcx" "$work/pcx"
python3 "$root/tests/fixtures/make_pcx_fixtures.py" "$work/pcx"
for source in "$work"/src/small-win*.bmp "$work"/src/win8-odd.bmp; do
    "$cli" convert "$source" "$work/pcx/ours-$(basename "$source" .bmp).pcx" --yes 2>/dev/null || true
done
for file in "$work"/pcx/*.pcx; do
    name=$(basename "$file" .pcx)
    for abort in 0 3; do
        { printf "\\$(printf %03o "$abort")"; cat "$file"; } > "$here/corpus/pcx/$name-a$abort"
    done
done
# cut and pic: the script-made fixtures and our writers' files from the small
# bitmaps. cut: the abort byte, the .cut file's length (16-bit), the .cut file,
# then its .pal file (none for the fixtures without one); pic: the abort byte,
# then the file.
python3 "$root/tests/fixtures/make_cut_fixtures.py" "$work/cut"
python3 "$root/tests/fixtures/make_pic_fixtures.py" "$work/pic"
for source in "$work"/src/small-*.bmp; do
    name=$(basename "$source" .bmp)
    "$cli" convert "$source" "$work/cut/ours-$name.cut" --increase 8 --yes 2>/dev/null || true
    "$cli" convert "$source" "$work/pic/ours-$name.pic" --yes 2>/dev/null || true
done
mkdir -p "$here/corpus/cut" "$here/corpus/pic"
python3 - "$work/cut" "$here/corpus/cut" "$work/pic" "$here/corpus/pic" <<'PY'
import glob, os, struct, sys
cuts, cut_target, pics, pic_target = sys.argv[1:5]
for path in sorted(glob.glob(os.path.join(cuts, "*.cut"))):
    name = os.path.basename(path)[:-4]
    cut = open(path, "rb").read()
    pal_path = path[:-3] + "pal"
    pal = open(pal_path, "rb").read() if os.path.exists(pal_path) else b""
    for abort in (0, 3):
        with open(os.path.join(cut_target, "%s-a%d" % (name, abort)), "wb") as seed:
            seed.write(bytes([abort]) + struct.pack("<H", len(cut)) + cut + pal)
for path in sorted(glob.glob(os.path.join(pics, "*.pic"))):
    name = os.path.basename(path)[:-4]
    data = open(path, "rb").read()
    for abort in (0, 4):
        with open(os.path.join(pic_target, "%s-a%d" % (name, abort)), "wb") as seed:
            seed.write(bytes([abort]) + data)
PY
ls "$here"/corpus/* | head -100
# ras and clp: raster and clipboard files written by our own writers from the
# small bitmaps, raster files made here from the layout (32 bits, an 8-bit file
# without a map or with a short one, a pitch wider than the row, type 2), and
# the clipboard files of tests/fixtures/make_clp_fixtures.py.
mkdir -p "$here/corpus/ras" "$here/corpus/clp"
for source in "$work"/src/small-*.bmp; do
    name=$(basename "$source" .bmp)
    "$cli" convert "$source" "$here/corpus/ras/$name.ras" --yes >/dev/null 2>&1 || true
    "$cli" convert "$source" "$here/corpus/clp/$name.clp" --yes >/dev/null 2>&1 || true
done
for file in "$here"/corpus/ras/*.ras "$here"/corpus/clp/*.clp; do mv "$file" "${file%.*}"; done
python3 - "$here/corpus/ras" <<'PY'
import os, struct, sys
target = sys.argv[1]
def ras(name, width, height, depth, rows, kind=1, colour_map=b"", pitch=None):
    pitch = pitch if pitch is not None else len(rows[0])
    data = b"".join(row.ljust(pitch, b"\0")[:pitch] for row in rows)
    header = struct.pack(">8I", 0x59A66A95, width, height, depth, len(data), kind, 1 if colour_map else 0, len(colour_map))
    open(os.path.join(target, name), "wb").write(header + colour_map + data)
ras("made-32", 5, 3, 32, [bytes(b for x in range(5) for b in (0, x * 40, y * 80, 200)) for y in range(3)])
ras("made-8-nomap", 6, 4, 8, [bytes((x * 40 + y) % 256 for x in range(6)) for y in range(4)])
ras("made-8-shortmap", 6, 4, 8, [bytes(x for x in range(6)) for y in range(4)], colour_map=bytes(range(12)))
ras("made-1-wide-pitch", 9, 4, 1, [bytes((0xAA, 0x80)) for y in range(4)], pitch=6)
ras("made-type2", 4, 2, 8, [bytes(4)] * 2, kind=2)
PY
python3 "$root/tests/fixtures/make_clp_fixtures.py" "$work/clp"
for file in "$work"/clp/*.clp; do cp "$file" "$here/corpus/clp/$(basename "$file" .clp)"; done
# gif: pictures of every depth written by our GIF writer as saving writes them
# (87a, interlaced; 24 bits quantised first) and the hand-made files of
# tests/fixtures/make_gif_fixtures.py; rle: CompuServe pictures of both sizes
# from our writer and the hand-made ones.
mkdir -p "$here/corpus/gif" "$here/corpus/rle" "$work/gif"
python3 "$root/tests/fixtures/make_gif_fixtures.py" "$work/gif/made"
for depth in 1 4 8; do
    "$cli" convert "$work/src/small-win$depth.bmp" "$work/gif/ours-$depth.gif" --yes >/dev/null 2>&1
done
"$cli" convert "$work/src/small-win24.bmp" "$work/gif/ours-24.gif" --quantize --yes >/dev/null 2>&1
for file in "$work"/gif/ours-*.gif "$work"/gif/made/*.gif; do cp "$file" "$here/corpus/gif/$(basename "$file" .gif)"; done
"$cli" convert "$work/src/win8-odd.bmp" "$work/gif/cis-large.rle" --resize 256x192 --bw --yes >/dev/null 2>&1
"$cli" convert "$work/src/small-win8.bmp" "$work/gif/cis-small.rle" --resize 128x96 --bw --yes >/dev/null 2>&1
for file in "$work"/gif/cis-*.rle "$work"/gif/made/cis-*.rle; do cp "$file" "$here/corpus/rle/$(basename "$file" .rle)"; done
# tga: the fixture script's files of every type, depth and map form, and our
# writer's files in both sub-formats; the first byte is the report after which
# to abort (low 7 bits, 0: never) and whether the write-back is run-length
# coded (high bit).
mkdir -p "$here/corpus/tga" "$work/tga"
python3 "$root/tests/fixtures/make_tga_fixtures.py" "$work/tga/fixtures"
for source in "$work"/src/small-*.bmp; do
    name=$(basename "$source" .bmp)
    for subformat in 0 1; do
        target="$work/tga/$name-s$subformat.tga"
        "$cli" convert "$source" "$target" --subformat "$subformat" --yes 2>/dev/null ||
            "$cli" convert "$source" "$target" --subformat "$subformat" --increase 8 --yes 2>/dev/null || true
    done
done
for file in "$work"/tga/fixtures/*.tga "$work"/tga/*.tga; do
    name=$(basename "$file" .tga)
    for first in 0 128 3; do
        { printf "\\$(printf %03o "$first")"; cat "$file"; } > "$here/corpus/tga/$name-$first"
    done
done
# mac, msp, img: pictures written by our own writers (both MacPaint
# sub-formats; Microsoft Paint version 2; GEM paint of 1 and 8 bits), the GEM
# paint images of 1 to 8 planes of tests/fixtures/make_img_fixtures.py, a
# version-1 Microsoft Paint file from its published layout, and copies cut
# short in their rows.
paint=$work/paint
mkdir -p "$paint" "$here/corpus/mac" "$here/corpus/msp" "$here/corpus/img"
python3 "$root/tests/fixtures/make_img_fixtures.py" "$paint/fixtures"
paint_cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
(
    # Relative names: a MacBinary header holds the name it was given.
    cd "$paint"
    "$paint_cli" convert "$work/src/win8-odd.bmp" page.bmp --resize 576x720 --bw --subformat 1 --yes >/dev/null 2>&1
    "$paint_cli" convert "$work/src/win8-odd.bmp" small.bmp --bw --subformat 1 --yes >/dev/null 2>&1
    "$paint_cli" convert "$work/src/win8-odd.bmp" grey.bmp --grey --subformat 1 --yes >/dev/null 2>&1
    "$paint_cli" convert page.bmp plain.mac --subformat 0 --yes >/dev/null 2>&1
    "$paint_cli" convert page.bmp wrapped.mac --subformat 1 --yes >/dev/null 2>&1
    "$paint_cli" convert small.bmp small.msp --yes >/dev/null 2>&1
    "$paint_cli" convert small.bmp small.img --yes >/dev/null 2>&1
    "$paint_cli" convert grey.bmp grey.img --yes >/dev/null 2>&1
)
python3 - "$paint/version1.msp" <<'PY'
import struct, sys
width, height = 61, 9
rows = b"".join(bytes((x * 37 + y * 11) % 256 for x in range((width + 7) // 8)) for y in range(height))
header = b"DanM" + struct.pack("<14H", width, height, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + rows)
PY
for name in plain wrapped; do
    cp "$paint/$name.mac" "$here/corpus/mac/$name"
    head -c 1500 "$paint/$name.mac" > "$here/corpus/mac/$name-cut"
done
cp "$paint/small.msp" "$here/corpus/msp/version2"
head -c 200 "$paint/small.msp" > "$here/corpus/msp/version2-cut"
cp "$paint/version1.msp" "$here/corpus/msp/version1"
cp "$paint/small.img" "$here/corpus/img/one-bit"
cp "$paint/grey.img" "$here/corpus/img/eight-bit"
head -c 300 "$paint/grey.img" > "$here/corpus/img/eight-bit-cut"
for file in "$paint"/fixtures/*.img; do cp "$file" "$here/corpus/img/$(basename "$file" .img)"; done
ls "$here"/corpus/mac "$here"/corpus/msp "$here"/corpus/img
# wpg: the first byte is the report (one per bitmap row) after which to abort
# (0: never); the rest is a script-made file or one our writer made of the
# small bitmaps, in both sub-formats.
mkdir -p "$here/corpus/wpg" "$work/wpg"
python3 "$root/tests/fixtures/make_wpg_fixtures.py" "$work/wpg"
for source in "$work"/src/small-win1.bmp "$work"/src/small-win4.bmp "$work"/src/small-win8.bmp; do
    name=$(basename "$source" .bmp)
    for subformat in 0 1; do
        "$cli" convert "$source" "$work/wpg/ours-$name-s$subformat.wpg" --subformat "$subformat" --yes 2>/dev/null || true
    done
done
for file in "$work"/wpg/*.wpg; do
    name=$(basename "$file" .wpg)
    for abort in 0 3; do
        { printf "\\$(printf %03o "$abort")"; cat "$file"; } > "$here/corpus/wpg/$name-a$abort"
    done
done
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
# tiff: small pictures written by libtiff's and netpbm's tools (every
# compression the reader takes, both byte orders, several strips, grey,
# bilevel, palette and CMYK), each behind an abort byte (0: never); ccitt:
# the strip data of Pillow's Modified Huffman files behind their row width.
mkdir -p "$here/corpus/tiff" "$here/corpus/ccitt" "$work/tiff"
for source in "$work"/src/small-win1.bmp "$work"/src/small-win4.bmp "$work"/src/small-win8.bmp "$work"/src/small-win24.bmp; do
    name=$(basename "$source" .bmp)
    bmptoppm "$source" > "$work/tiff/$name.ppm" 2>/dev/null || continue
    for compression in none packbits lzw lzw:2; do
        ppm2tiff -c "$compression" -r 3 "$work/tiff/$name.ppm" "$work/tiff/$name-$(echo "$compression" | tr -d :).tif" 2>/dev/null || true
    done
    tiffcp -B -c lzw:2 "$work/tiff/$name-none.tif" "$work/tiff/$name-motorola.tif" 2>/dev/null || true
    ppmtopgm "$work/tiff/$name.ppm" > "$work/tiff/$name.pgm"
    pamtotiff -miniswhite "$work/tiff/$name.pgm" > "$work/tiff/$name-white.tif" 2>/dev/null || true
    pgmtopbm "$work/tiff/$name.pgm" 2>/dev/null | pamtotiff -miniswhite -packbits > "$work/tiff/$name-bilevel.tif" 2>/dev/null || true
    pnmquant 16 "$work/tiff/$name.ppm" 2>/dev/null | pamtotiff -indexbits=4 > "$work/tiff/$name-palette4.tif" 2>/dev/null || true
    pnmtotiffcmyk "$work/tiff/$name.ppm" > "$work/tiff/$name-cmyk.tif" 2>/dev/null || true
    /usr/bin/python3 - "$work/tiff/$name.pgm" "$work/tiff/$name-ccitt.tif" "$here/corpus/ccitt/$name" <<'PY' || true
import struct, sys
from PIL import Image
picture = Image.open(sys.argv[1]).convert("1")
picture.save(sys.argv[2], compression="tiff_ccitt")
data = open(sys.argv[2], "rb").read()
# The strip's data of the one-strip file, behind the width.
reopened = Image.open(sys.argv[2])
offsets = reopened.tag_v2[273]
counts = reopened.tag_v2[279]
strips = b"".join(data[offset:offset + count] for offset, count in zip(offsets, counts))
open(sys.argv[3], "wb").write(struct.pack("<H", picture.width) + strips)
PY
done
for file in "$work"/tiff/*.tif; do
    [ -s "$file" ] || continue
    name=$(basename "$file" .tif)
    for abort in 0 3; do
        { printf "\\$(printf %03o "$abort")"; cat "$file"; } > "$here/corpus/tiff/$name-a$abort"
    done
done
# jpeg: the first byte holds, in its low seven bits, the report after which to
# abort (0: never) and in its top bit the answer to the corrupt-data question
# (set: Yes); the rest is a file of cjpeg's at small sizes in each sampling,
# restart interval, greyscale and optimised tables, and one with corrupt data.
if command -v cjpeg >/dev/null; then
    mkdir -p "$here/corpus/jpeg" "$work/jpeg"
    python3 - "$work/jpeg" <<'PY'
import os, sys
for width, height in ((19, 11), (40, 24)):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            edge = (x // 5 + y // 3) % 3 == 0
            rows += bytes([220 if edge else x * 6, (y * 11 + x * x) & 255, 30 if edge else (x * y) & 255])
    open(os.path.join(sys.argv[1], "p%dx%d.ppm" % (width, height)), "wb").write(
        b"P6\n%d %d\n255\n" % (width, height) + rows)
PY
    for picture in "$work"/jpeg/*.ppm; do
        name=$(basename "$picture" .ppm)
        for options in "-sample 2x2" "-sample 1x1 -quality 95" "-sample 2x1 -restart 1B" "-grayscale -optimize" \
                       "-sample 1x2 -restart 1 -quality 50"; do
            tag=$(echo "$options" | tr -d ' -')
            # shellcheck disable=SC2086
            cjpeg $options -outfile "$work/jpeg/$name-$tag.jpg" "$picture" 2>/dev/null || true
        done
    done
    # Data bytes all 0xFF: every code is too long.
    python3 - "$work/jpeg/p40x24-sample2x2.jpg" "$work/jpeg/corrupt.jpg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"\xff\xda")
at += 2 + (data[at + 2] << 8 | data[at + 3])
for n in range(at, len(data) - 3, 2):
    data[n], data[n + 1] = 0xFF, 0x00
open(sys.argv[2], "wb").write(data)
PY
    for file in "$work"/jpeg/*.jpg; do
        [ -s "$file" ] || continue
        name=$(basename "$file" .jpg)
        for first in 0 128 130; do
            { printf "\\$(printf %03o "$first")"; cat "$file"; } > "$here/corpus/jpeg/$name-$first"
        done
    done
fi

# jpegprogressive: the first byte is the report after which to abort (0:
# never); the rest is a progressive file of cjpeg's: its own progression in
# each sampling, with restarts, greyscale, and scan scripts that take the
# bands without successive approximation and with refinements of DC and AC.
if command -v cjpeg >/dev/null; then
    mkdir -p "$here/corpus/jpegprogressive" "$work/progressive"
    cat > "$work/progressive/bands.txt" <<'SCANS'
0 1 2: 0-0, 0, 0; 0: 1-5, 0, 0; 2: 1-63, 0, 0; 0: 6-63, 0, 0; 1: 1-63, 0, 0;
SCANS
    cat > "$work/progressive/refinements.txt" <<'SCANS'
0: 0-0, 0, 2; 1 2: 0-0, 0, 1; 0: 0-0, 2, 1; 0 1 2: 0-0, 1, 0; 0: 1-9, 0, 3; 0: 10-63, 0, 2;
0: 1-9, 3, 2; 0: 1-63, 2, 1; 0: 1-63, 1, 0; 1: 1-63, 0, 1; 2: 1-63, 0, 0; 1: 1-63, 1, 0;
SCANS
    cat > "$work/progressive/grey.txt" <<'SCANS'
0: 0-0, 0, 1; 0: 1-63, 0, 2; 0: 0-0, 1, 0; 0: 1-63, 2, 1; 0: 1-63, 1, 0;
SCANS
    for picture in "$work"/jpeg/*.ppm; do
        name=$(basename "$picture" .ppm)
        for options in "-progressive -sample 2x2" "-progressive -sample 1x1 -restart 1" "-progressive -grayscale" \
                       "-scans $work/progressive/bands.txt -sample 2x1" \
                       "-scans $work/progressive/refinements.txt -restart 1B" \
                       "-scans $work/progressive/grey.txt -grayscale -restart 1"; do
            tag=$(echo "$options" | sed "s|$work/progressive/||; s|\.txt||" | tr -d ' -')
            # shellcheck disable=SC2086
            cjpeg $options -outfile "$work/progressive/$name-$tag.jpg" "$picture" 2>/dev/null || true
        done
    done
    for file in "$work"/progressive/*.jpg; do
        [ -s "$file" ] || continue
        name=$(basename "$file" .jpg)
        for first in 0 9; do
            { printf "\\$(printf %03o "$first")"; cat "$file"; } > "$here/corpus/jpegprogressive/$name-$first"
        done
    done
fi

# jpegwrite: colour bit and quality, abort report, width - 1 and height - 1
# (16-bit), then pixels: flat, gradient, noise; whole and odd sizes.
mkdir -p "$here/corpus/jpegwrite"
python3 - "$here/corpus/jpegwrite" <<'PY'
import os, random, struct, sys
target = sys.argv[1]
random.seed(1)
cases = [("grey-flat", 0, 99, 0, 8, 8, bytes([128])),
         ("colour-flat", 1, 99, 0, 16, 16, bytes([128, 128, 128])),
         ("grey-odd", 0, 50, 0, 21, 11, bytes(range(256))),
         ("colour-odd", 1, 99, 0, 21, 11, bytes(range(0, 256, 3))),
         ("colour-noise", 1, 100, 0, 40, 24, bytes(random.randrange(256) for _ in range(2880))),
         ("grey-noise-abort", 0, 10, 2, 33, 30, bytes(random.randrange(256) for _ in range(990))),
         ("colour-wide", 1, 1, 0, 700, 3, bytes([255, 0, 0, 0, 0, 255])),
         ("colour-clamped", 1, 127, 3, 5, 50, bytes([0, 255]))]
for name, colour, quality, abort, width, height, pixels in cases:
    with open(os.path.join(target, name), "wb") as out:
        out.write(bytes([quality << 1 | colour, abort]) + struct.pack(">HH", width - 1, height - 1) + pixels)
PY

# pcd: Photo CD files holding the header and Base/16 (the rest does not fit
# the harnesses' input length), in the four turns, and one cut inside Base/16;
# the first byte chooses the resolution and the abort.
mkdir -p "$here/corpus/pcd"
python3 - "$here/corpus/pcd" <<'PY'
import pathlib, sys
out = pathlib.Path(sys.argv[1])
def pcd(turn, length=4 * 2048 + 192 * 128 * 3 // 2):
    data = bytearray(length)
    data[2048:2055] = b"PCD_IPI"
    data[0x0E02] = turn
    at = 4 * 2048
    for y in range(0, 128, 2):
        for half in range(2):
            for x in range(192):
                if at < length: data[at] = (x + 2 * (y + half)) % 200 + 20; at += 1
        for plane in (156, 137):
            for x in range(96):
                if at < length: data[at] = (plane + x) % 256; at += 1
    return bytes(data)
for turn in range(4):
    (out / f"base16-turn{turn}").write_bytes(bytes([0]) + pcd(turn))
(out / "base16-abort").write_bytes(bytes([5 * 2]) + pcd(0))
(out / "base-asked").write_bytes(bytes([2]) + pcd(1))
(out / "cut").write_bytes(bytes([0]) + pcd(3, 20000))
PY

# wmf: the metafile fixtures, asking for the size and not.
mkdir -p "$here/corpus/wmf" "$work/wmf"
python3 "$root/tests/fixtures/make_wmf_fixtures.py" "$work/wmf"
for file in "$work"/wmf/*.wmf; do
    name=$(basename "$file" .wmf)
    for ask in 0 1; do
        { printf "\\$(printf %03o "$ask")"; cat "$file"; } > "$here/corpus/wmf/$name-$ask"
    done
done

# cmp: the installer's archives, made by our own packer.
"$here/make_cmp_corpus.sh" "$1"

# jpegphoto: photos with Exif segments, read reduced.
"$here/make_photo_corpus.sh"
