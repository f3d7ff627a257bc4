#!/bin/bash
# PNG files in both builds: the native thumbkp-cli and the Win32
# thumbkp-cli.exe (under Wine) write the same PNG bytes at every depth, print
# the same info for them and convert them back to the same bitmaps; files
# that ImageMagick writes (16-bit RGBA interlaced, grey with alpha, a palette
# with transparency) read to the same bitmaps in both; an album made under
# Wine gives each PNG file its bitmap's thumbnail; and the Win32 programs
# carry zlib inside (no zlib DLL among their imports).
#   png_roundtrip.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"

use_scratch_directory
make_depth_pictures

for bits in 1 4 8 24; do
    native convert "p$bits.bmp" "native-$bits.png" --yes >/dev/null 2>&1 || fail "native convert to native-$bits.png"
    win convert "p$bits.bmp" "win-$bits.png" --yes >/dev/null || fail "Wine convert to win-$bits.png"
    same_file "$bits-bit PNG written natively and under Wine" "native-$bits.png" "win-$bits.png"
    native_info=$(native info "native-$bits.png" 2>&1)
    win_info=$(win info "native-$bits.png")
    [ "$native_info" = "$win_info" ] || fail "info natively ($native_info) and under Wine ($win_info)"
    case $native_info in *"x$bits Portable Network Graphics") ;; *) fail "info of native-$bits.png: $native_info" ;; esac
    win convert "native-$bits.png" "win-back-$bits.bmp" --subformat 1 --yes >/dev/null ||
        fail "Wine convert native-$bits.png back"
    same_file "$bits-bit PNG read back under Wine" "p$bits.bmp" "win-back-$bits.bmp"
done

if command -v convert >/dev/null; then
    convert -size 97x61 plasma:fractal -seed 5 -depth 16 -alpha set -channel A -fx 'i/w' +channel \
        -interlace PNG "png64:$scratch/magick-rgba16.png" 2>/dev/null || fail "ImageMagick RGBA file"
    convert -size 97x61 gradient:black-white -alpha set -channel A -fx 'j/h' +channel \
        -define png:color-type=4 "$scratch/magick-greyalpha.png" || fail "ImageMagick grey+alpha file"
    convert -size 97x61 plasma:fractal -seed 9 -colors 12 -transparent-color white -fuzz 20% -transparent '#808080' \
        "png8:$scratch/magick-palette.png" 2>/dev/null || fail "ImageMagick palette file"
    for name in magick-rgba16 magick-greyalpha magick-palette; do
        native convert "$name.png" "native-$name.bmp" --subformat 1 --yes >/dev/null 2>&1 || fail "native read of $name.png"
        win convert "$name.png" "win-$name.bmp" --subformat 1 --yes >/dev/null || fail "Wine read of $name.png"
        same_file "$name.png read natively and under Wine" "native-$name.bmp" "win-$name.bmp"
    done
fi

win album create png.alb --title PNG >/dev/null || fail "Wine album create"
win album add png.alb p1.bmp native-1.png p4.bmp native-4.png p8.bmp native-8.png p24.bmp native-24.png >/dev/null ||
    fail "Wine album add"
win album sort png.alb --key name >/dev/null || fail "Wine album sort"
for pair in "1 5" "2 6" "3 7" "4 8"; do
    read -r png bmp <<<"$pair"
    win album thumbnail png.alb "$png" "thumb-$png.bmp" >/dev/null || fail "Wine thumbnail $png"
    win album thumbnail png.alb "$bmp" "thumb-$bmp.bmp" >/dev/null || fail "Wine thumbnail $bmp"
    same_file "Wine album thumbnails of entries $png (PNG) and $bmp (bitmap)" "thumb-$png.bmp" "thumb-$bmp.bmp"
done

if command -v x86_64-w64-mingw32-objdump >/dev/null; then
    for program in "$win_cli" "$(dirname "$win_cli")/thumbkp.exe"; do
        [ -f "$program" ] || continue
        if x86_64-w64-mingw32-objdump -p "$program" | grep -i "DLL Name" | grep -qi "zlib\|libz"; then
            fail "$(basename "$program") imports zlib from a DLL"
        fi
    done
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all PNG checks passed"
