#!/bin/bash
# Dr. Halo and PC Paint pictures in both builds: the native thumbkp-cli and the
# Win32 thumbkp-cli.exe (under Wine) print the same info of the script-made
# fixtures, read them to the same bitmaps, and write the same .cut, .pal and
# .pic bytes from the same bitmap.
#   cutpic_roundtrip.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"
native() { "$native_cli" "$@"; }
# Wine prints CRLF line ends; every comparison is of LF text.
win() { win_run "$@" 2>&1; }
same_file() {
    if [ ! -s "$2" ] || [ ! -s "$3" ] || ! cmp -s "$2" "$3"; then fail "$1: $2 and $3 are missing or differ"; fi
}

rm -rf "$scratch"
mkdir -p "$scratch/native" "$scratch/win"
windows_scratch=$(windows_path "$scratch")
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }

# The fixtures, copied (the .pal files beside their .cut files).
cp "$source_dir"/tests/fixtures/cut/*.cut "$source_dir"/tests/fixtures/cut/*.pal \
   "$source_dir"/tests/fixtures/pic/*.pic "$scratch/"
pictures=(palette.cut bilevel.cut grey16.cut edges.cut plain8.pic packed8.pic mono.pic ega4.pic nibble4.pic)
native_info=$(cd "$scratch" && native info "${pictures[@]}")
win_info=$(cd "$scratch" && win info "${pictures[@]}")
[ -n "$native_info" ] && [ "$native_info" = "$win_info" ] || {
    fail "info of the fixtures natively and under Wine"
    diff <(printf '%s\n' "$native_info") <(printf '%s\n' "$win_info") | head -n 20 >&2
}
for picture in "${pictures[@]}"; do
    bitmap=${picture%.*}-${picture##*.}.bmp
    native convert "$scratch/$picture" "$scratch/native/$bitmap" --subformat 1 --yes >/dev/null 2>&1 ||
        fail "native convert $picture"
    win convert "$(wat "$picture")" "$(wat "win/$bitmap")" --subformat 1 --yes >/dev/null ||
        fail "Wine convert $picture"
    same_file "$picture read natively and under Wine" "$scratch/native/$bitmap" "$scratch/win/$bitmap"
done
# Written from the same bitmap (one that holds more than 16 values).
for target in picture.cut picture.pic; do
    native convert "$scratch/native/palette-cut.bmp" "$scratch/native/$target" --yes >/dev/null 2>&1 ||
        fail "native convert to $target"
    win convert "$(wat native/palette-cut.bmp)" "$(wat "win/$target")" --yes >/dev/null || fail "Wine convert to $target"
    same_file "$target written natively and under Wine" "$scratch/native/$target" "$scratch/win/$target"
done
same_file "picture.pal written natively and under Wine" "$scratch/native/picture.pal" "$scratch/win/picture.pal"

if [ "$failures" -ne 0 ]; then
    echo "cutpic_roundtrip: $failures check(s) failed" >&2
    exit 1
fi
echo "cutpic_roundtrip: every check passed"
exit 0
