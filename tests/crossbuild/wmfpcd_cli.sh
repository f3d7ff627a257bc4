#!/bin/bash
# Metafiles and Photo CD images through both command-line tools. Metafiles:
# thumbkp-cli.exe (under Wine) imports the fixtures at their placeable size,
# close to GraphicsMagick's rendering at 96 pixels per inch (at most 5 % of
# the pixels more than 96 apart in a channel), makes thumbnails and adds them
# to albums; the native tool explains that the Windows build plays them.
# Photo CD files that ImageMagick writes: both builds read them to the same
# bitmaps at each size, the same information and the same thumbnails, and
# add them to albums.
#   wmfpcd_cli.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
set -u
source "$(dirname "$0")/common.sh"
differing_percent() { python3 "$source_dir/tests/crossbuild/differing_percent.py" "$@"; }
fixtures=$source_dir/tests/fixtures/wmf
rm -rf "$scratch"
mkdir -p "$scratch/native" "$scratch/win" || exit 1
windows_scratch=$(windows_path "$scratch")
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }
win() { win_run "$@" 2>/dev/null; }

# ---- metafiles
for name in drawing wide counted; do
    win convert "$(windows_path "$fixtures/$name.wmf")" "$(wat "win/$name.bmp")" --subformat 1 --yes \
        >/dev/null || fail "Wine convert of $name.wmf"
    if command -v gm >/dev/null && command -v convert >/dev/null; then
        gm convert -density 96x96 "$fixtures/$name.wmf" -depth 8 "$scratch/win/$name.gm.ppm" 2>/dev/null ||
            fail "GraphicsMagick cannot render $name.wmf"
        convert "$scratch/win/$name.bmp" -depth 8 "$scratch/win/$name.ppm" || fail "$name.bmp is no bitmap"
        percent=$(differing_percent "$scratch/win/$name.ppm" "$scratch/win/$name.gm.ppm")
        [ "$percent" != size ] && awk -v p="$percent" 'BEGIN { exit !(p <= 5) }' ||
            fail "$name.wmf: $percent % of the pixels differ from GraphicsMagick's rendering"
    fi
done
info=$(cd "$fixtures" && win info drawing.wmf plain.wmf)
expected=$'drawing.wmf: 192x96x24 Windows metafile\nplain.wmf: 100x100x24 Windows metafile'
[ "$info" = "$expected" ] || fail "Wine info of the metafiles: '$info'"
native_info=$(cd "$fixtures" && "$native_cli" info drawing.wmf 2>&1)
case "$native_info" in
*"Windows build"*) ;;
*) fail "native info of a metafile: '$native_info'" ;;
esac
win thumbnail "$(windows_path "$fixtures/drawing.wmf")" "$(wat "win/drawing.thumb.bmp")" >/dev/null ||
    fail "Wine thumbnail of drawing.wmf"
[ "$(cd "$scratch/win" && win info drawing.thumb.bmp)" = "drawing.thumb.bmp: 80x40x8 Windows bitmap" ] ||
    fail "the metafile's thumbnail is not 80x40"

# ---- Photo CD
if command -v convert >/dev/null; then
    convert -size 768x512 gradient:navy-orange -depth 8 "$scratch/landscape.ppm" &&
        convert "$scratch/landscape.ppm" "$scratch/landscape.pcd" || fail "ImageMagick cannot write a Photo CD file"
    convert -size 512x768 plasma:fractal -seed 7 -depth 8 "$scratch/portrait.ppm" 2>/dev/null ||
        convert -size 512x768 gradient:green-white -depth 8 "$scratch/portrait.ppm"
    convert "$scratch/portrait.ppm" "$scratch/portrait.pcd" || fail "ImageMagick cannot write a portrait Photo CD file"
    for picture in landscape portrait; do
        for size in 1 3 5; do
            "$native_cli" convert "$scratch/$picture.pcd" "$scratch/native/$picture$size.bmp" --pcd-size "$size" \
                --subformat 1 --yes >/dev/null 2>&1 || fail "native convert of $picture.pcd at $size"
            win convert "$(wat "$picture.pcd")" "$(wat "win/$picture$size.bmp")" --pcd-size "$size" --subformat 1 \
                --yes >/dev/null || fail "Wine convert of $picture.pcd at $size"
            cmp -s "$scratch/native/$picture$size.bmp" "$scratch/win/$picture$size.bmp" ||
                fail "$picture.pcd at $size reads to different bitmaps"
        done
        native_info=$(cd "$scratch" && "$native_cli" info "$picture.pcd")
        win_info=$(cd "$scratch" && win info "$picture.pcd")
        [ -n "$native_info" ] && [ "$native_info" = "$win_info" ] ||
            fail "info of $picture.pcd: '$native_info' natively, '$win_info' under Wine"
        "$native_cli" thumbnail "$scratch/$picture.pcd" "$scratch/native/$picture.thumb.bmp" >/dev/null 2>&1 ||
            fail "native thumbnail of $picture.pcd"
        win thumbnail "$(wat "$picture.pcd")" "$(wat "win/$picture.thumb.bmp")" >/dev/null ||
            fail "Wine thumbnail of $picture.pcd"
        cmp -s "$scratch/native/$picture.thumb.bmp" "$scratch/win/$picture.thumb.bmp" ||
            fail "$picture.pcd has different thumbnails in the builds"
    done
    [ "$(cd "$scratch" && "$native_cli" info portrait.pcd)" = "portrait.pcd: 512x768x24 Photo CD" ] ||
        fail "the portrait picture is not 512x768"
fi

# ---- albums: .pcd in both builds (read for the thumbnail, at Base/16), .wmf under Wine
"$native_cli" album create "$scratch/native/pictures.alb" --title "Imports" >/dev/null 2>&1 &&
    "$native_cli" album add "$scratch/native/pictures.alb" "$scratch/landscape.pcd" >/dev/null 2>&1 ||
    fail "native album add of a Photo CD file"
win album create "$(wat "win/pictures.alb")" --title "Imports" >/dev/null &&
    win album add "$(wat "win/pictures.alb")" "$(wat "portrait.pcd")" \
        "$(windows_path "$fixtures/drawing.wmf")" >/dev/null ||
    fail "Wine album add of a Photo CD file and a metafile"
listing=$(win album list "$(wat "win/pictures.alb")")
echo "$listing" | grep -q $'portrait.pcd\t128\t192\t24' || fail "the album lacks the Photo CD entry: $listing"
echo "$listing" | grep -q $'drawing.wmf\t192\t96\t24' || fail "the album lacks the metafile entry: $listing"
[ "$("$native_cli" album list "$scratch/native/pictures.alb" | grep -c 'landscape.pcd')" = 1 ] ||
    fail "the native album lacks the Photo CD entry"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "Metafiles and Photo CD files read alike in both builds"
