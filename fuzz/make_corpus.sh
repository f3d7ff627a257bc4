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
ls "$here"/corpus/* | head -100
