#!/bin/bash
# PCX files in both builds: the native thumbkp-cli and the Win32
# thumbkp-cli.exe (under Wine) write the same PCX bytes at every depth, print
# the same info for them, convert them back to the same bitmaps, and give an
# album of PCX files the thumbnails of the same pictures saved as bitmaps.
#   pcx_roundtrip.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"

use_scratch_directory
make_depth_pictures

for bits in 1 4 8 24; do
    native convert "p$bits.bmp" "native-$bits.pcx" --yes >/dev/null 2>&1 || fail "native convert to native-$bits.pcx"
    win convert "p$bits.bmp" "win-$bits.pcx" --yes >/dev/null || fail "Wine convert to win-$bits.pcx"
    same_file "$bits-bit PCX written natively and under Wine" "native-$bits.pcx" "win-$bits.pcx"
    native_info=$(native info "native-$bits.pcx" 2>&1)
    win_info=$(win info "native-$bits.pcx")
    [ "$native_info" = "$win_info" ] || fail "info natively ($native_info) and under Wine ($win_info)"
    case $native_info in *"x$bits Zsoft Paintbrush") ;; *) fail "info of native-$bits.pcx: $native_info" ;; esac
    native convert "native-$bits.pcx" "native-back-$bits.bmp" --subformat 1 --yes >/dev/null 2>&1 ||
        fail "native convert native-$bits.pcx back"
    win convert "native-$bits.pcx" "win-back-$bits.bmp" --subformat 1 --yes >/dev/null ||
        fail "Wine convert native-$bits.pcx back"
    same_file "$bits-bit PCX read back natively" "p$bits.bmp" "native-back-$bits.bmp"
    same_file "$bits-bit PCX read back under Wine" "p$bits.bmp" "win-back-$bits.bmp"
done

# An album made under Wine of the bitmaps and the PCX files: each PCX file's
# thumbnail is its bitmap's (sorted by name: native-N.pcx comes before pN.bmp).
win album create pcx.alb --title PCX >/dev/null || fail "Wine album create"
win album add pcx.alb p1.bmp native-1.pcx p4.bmp native-4.pcx p8.bmp native-8.pcx p24.bmp native-24.pcx >/dev/null ||
    fail "Wine album add"
win album sort pcx.alb --key name >/dev/null || fail "Wine album sort"
for pair in "1 5" "2 6" "3 7" "4 8"; do
    read -r pcx bmp <<<"$pair"
    win album thumbnail pcx.alb "$pcx" "thumb-$pcx.bmp" >/dev/null || fail "Wine thumbnail $pcx"
    win album thumbnail pcx.alb "$bmp" "thumb-$bmp.bmp" >/dev/null || fail "Wine thumbnail $bmp"
    same_file "Wine album thumbnails of entries $pcx (PCX) and $bmp (bitmap)" "thumb-$pcx.bmp" "thumb-$bmp.bmp"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all PCX checks passed"
