#!/bin/bash
# GIF and CompuServe RLE files in both builds: the native thumbkp-cli and the
# Win32 thumbkp-cli.exe (under Wine) write the same bytes when converting to
# them, read them to the same information and bitmaps, and make the same
# thumbnails of them.
#   gif_cli.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
set -u
source "$(dirname "$0")/common.sh"
picture=$source_dir/tests/fixtures/bmp/win8-odd.bmp
rm -rf "$scratch"
mkdir -p "$scratch/native" "$scratch/win" || exit 1
windows_scratch=$(windows_path "$scratch")
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
windows_picture=$(windows_path "$picture")
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }
win() { win_run "$@" 2>/dev/null; }

# name|options: the files both builds write from the same picture.
conversions=("odd.gif|" "mono.gif|--bw" "large.rle|--resize 256x192 --bw" "small.rle|--resize 128x96 --bw")
for conversion in "${conversions[@]}"; do
    name=${conversion%%|*} options=${conversion#*|}
    # shellcheck disable=SC2086
    "$native_cli" convert "$picture" "$scratch/native/$name" --yes $options >/dev/null 2>&1 ||
        fail "native convert to $name"
    # shellcheck disable=SC2086
    win convert "$windows_picture" "$(wat "win/$name")" --yes $options >/dev/null || fail "Wine convert to $name"
    cmp -s "$scratch/native/$name" "$scratch/win/$name" || fail "$name differs between the builds"
    native_info=$(cd "$scratch/native" && "$native_cli" info "$name")
    win_info=$(cd "$scratch/native" && win info "$name")
    [ -n "$native_info" ] && [ "$native_info" = "$win_info" ] ||
        fail "info of $name: '$native_info' natively, '$win_info' under Wine"
    "$native_cli" convert "$scratch/native/$name" "$scratch/native/$name.bmp" --subformat 1 --yes >/dev/null 2>&1 ||
        fail "native convert of $name to a bitmap"
    win convert "$(wat "native/$name")" "$(wat "win/$name.bmp")" --subformat 1 --yes >/dev/null ||
        fail "Wine convert of $name to a bitmap"
    cmp -s "$scratch/native/$name.bmp" "$scratch/win/$name.bmp" || fail "$name read to different bitmaps"
    "$native_cli" thumbnail "$scratch/native/$name" "$scratch/native/$name.thumb.bmp" >/dev/null 2>&1 ||
        fail "native thumbnail of $name"
    win thumbnail "$(wat "native/$name")" "$(wat "win/$name.thumb.bmp")" >/dev/null || fail "Wine thumbnail of $name"
    cmp -s "$scratch/native/$name.thumb.bmp" "$scratch/win/$name.thumb.bmp" ||
        fail "$name has different thumbnails in the builds"
done
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "GIF and CompuServe RLE files agree in both builds"
