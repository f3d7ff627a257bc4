#!/bin/sh
# Makes the seed corpus of the PNG harness (fuzz/harnesses/png.cpp): files of
# every colour type, depth and interlacing written by Pillow, ImageMagick and
# netpbm (tests/native/png_variants.py), and our own writer's files of each
# depth (through thumbkp-cli), each behind the harness's first byte (abort
# count, and the high bit to mend CRCs).
#   fuzz/make_png_corpus.sh BUILD_DIR      (a native build with bin/thumbkp-cli)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=$1/bin/thumbkp-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$here/corpus/png"
mkdir -p "$out"
/usr/bin/python3 "$root/tests/native/png_variants.py" "$work/variants" > /dev/null
python3 "$root/tests/fixtures/make_bmp_fixtures.py" "$work/bmp"
for source in "$work"/bmp/small-*.bmp; do
    "$cli" convert "$source" "$work/variants/ours-$(basename "$source" .bmp).png" --yes 2>/dev/null || true
done
for file in "$work"/variants/*.png; do
    name=$(basename "$file" .png)
    # Abort never (CRCs as they are, and mended), and after the first and
    # the third report.
    for first in 0 128 1 3; do
        [ "$first" -ge 128 ] || [ "$first" = 0 ] || case "$name" in ours-*) ;; *) continue ;; esac
        [ "$first" -lt 128 ] || case "$name" in *interlaced*|ours-*) ;; *) continue ;; esac
        { printf "\\$(printf %03o "$first")"; cat "$file"; } > "$out/$name-$first"
    done
done
