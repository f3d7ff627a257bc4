#!/bin/bash
# JPEG files in both builds: the native thumbkp-cli and the Win32
# thumbkp-cli.exe (under Wine) read the same cjpeg files (sequential and
# progressive) to the same bitmap bytes, and an album made under Wine takes them with their sizes and depths.
#   jpeg_read.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"
if ! command -v cjpeg >/dev/null; then
    echo "jpeg_read: cjpeg is not installed; nothing checked"
    exit 0
fi

use_scratch_directory
python3 - "$scratch/picture.ppm" <<'PY'
import sys
width, height = 61, 37
rows = bytearray()
for y in range(height):
    for x in range(width):
        edge = (x // 9 + y // 7) % 3 == 0
        rows += bytes([220 if edge else x * 4, (y * 7 + x * x) & 255, 30 if edge else (x * y) & 255])
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (width, height) + rows)
PY
cjpeg -sample 2x2 -outfile "$scratch/c420.jpg" "$scratch/picture.ppm" || fail "cjpeg 4:2:0"
cjpeg -sample 2x1 -restart 1B -outfile "$scratch/c422.jpg" "$scratch/picture.ppm" || fail "cjpeg 4:2:2"
cjpeg -grayscale -optimize -outfile "$scratch/grey.jif" "$scratch/picture.ppm" || fail "cjpeg grey"
cjpeg -progressive -sample 2x2 -restart 1 -outfile "$scratch/progressive.jpg" "$scratch/picture.ppm" ||
    fail "cjpeg progressive"

for name in c420.jpg c422.jpg grey.jif progressive.jpg; do
    native convert "$name" "native-$name.bmp" --subformat 1 --yes >/dev/null 2>&1 || fail "native convert $name"
    win convert "$name" "win-$name.bmp" --subformat 1 --yes >/dev/null || fail "Wine convert $name"
    if [ ! -s "$scratch/native-$name.bmp" ] || ! cmp -s "$scratch/native-$name.bmp" "$scratch/win-$name.bmp"; then
        fail "$name: read natively and under Wine differ or are missing"
    fi
done

win album create jpegs.alb --title Jpegs >/dev/null || fail "Wine album create"
win album add jpegs.alb c420.jpg grey.jif progressive.jpg >/dev/null || fail "Wine album add"
listing=$(win album list jpegs.alb)
printf '%s\n' "$listing" | grep -q "c420.jpg	61	37	24	" || fail "the album lacks c420.jpg at 61x37x24: $listing"
printf '%s\n' "$listing" | grep -q "grey.jif	61	37	8	" || fail "the album lacks grey.jif at 61x37x8: $listing"
printf '%s\n' "$listing" | grep -q "progressive.jpg	61	37	24	" ||
    fail "the album lacks progressive.jpg at 61x37x24: $listing"
[ "$failures" -eq 0 ] && echo "jpeg_read: all checks passed"
exit $((failures > 0))
