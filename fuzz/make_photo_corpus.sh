#!/bin/sh
# Makes the seed corpus of the jpegphoto harness: small files of cjpeg's with
# an Exif segment of each orientation (little- and big-endian), one without
# and one whose segment is damaged, each behind a byte choosing the reduction
# (1, 2, 4 or 8); and the bare TIFF structures behind the byte 4.
#   fuzz/make_photo_corpus.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# The files are the jpeg harness's seeds (cjpeg's, behind their first byte).
[ -d "$here/corpus/jpeg" ] || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$here/corpus/jpegphoto"
mkdir -p "$out"
tail -c +2 "$here/corpus/jpeg/p40x24-sample2x2-0" >"$work/p40x24-420.jpg"
tail -c +2 "$here/corpus/jpeg/p19x11-sample1x1quality95-0" >"$work/p19x11-444.jpg"
tail -c +2 "$here/corpus/jpeg/p40x24-grayscaleoptimize-0" >"$work/p40x24-grey.jpg"
python3 - "$work" "$out" <<'PY'
import os, struct, sys
work, out = sys.argv[1], sys.argv[2]

def tiff(orientation, big):
    e = ">" if big else "<"
    header = (b"MM" if big else b"II") + struct.pack(e + "HI", 42, 8)
    entries = [(0x010F, 2, 5, 62), (0x0112, 3, 1, None), (0x011A, 5, 1, 68), (0x0128, 3, 1, None)]
    body = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        if value is None:
            field = struct.pack(e + "HH", orientation if tag == 0x0112 else 2, 0)
        else:
            field = struct.pack(e + "I", value)
        body += struct.pack(e + "HHI", tag, kind, count) + field
    body += struct.pack(e + "I", 0)
    return header + body + b"Test\0\0" + struct.pack(e + "II", 72, 1)

def with_exif(jpeg, structure):
    segment = b"Exif\0\0" + structure
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + jpeg[2:]

for name in ("p40x24-420", "p19x11-444", "p40x24-grey"):
    jpeg = open(os.path.join(work, name + ".jpg"), "rb").read()
    files = {"plain": jpeg}
    for orientation in range(1, 9):
        files["o%d" % orientation] = with_exif(jpeg, tiff(orientation, orientation % 2 == 0))
    damaged = bytearray(tiff(6, False))
    damaged[4:8] = struct.pack("<I", 0xFFFFFF00)
    files["damaged"] = with_exif(jpeg, bytes(damaged))
    for tag, data in files.items():
        for bits in range(4):
            open(os.path.join(out, "%s-%s-r%d" % (name, tag, 1 << bits)), "wb").write(bytes([bits]) + data)
for orientation in (1, 6, 8):
    for big in (False, True):
        open(os.path.join(out, "tiff-o%d-%s" % (orientation, "mm" if big else "ii")), "wb").write(
            bytes([4]) + tiff(orientation, big))
PY
