#!/bin/bash
# TIFF files in both builds: the native thumbkp-cli and the Win32
# thumbkp-cli.exe (under Wine) write the same .tif bytes from the same
# bitmap at every depth, greys included, in both sub-formats; print the same
# info for them, convert them back to the same bitmaps and make the same
# thumbnails of them; and an album made under Wine gives each .tif the
# thumbnail of its bitmap, whether the files are added by name or scanned.
#   tiff_cli.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"
fixtures=$source_dir/tests/fixtures/bmp

use_scratch_directory
make_depth_pictures "g $fixtures/win8-odd.bmp --increase 24 --grey"

for name in 1 4 8 24 g; do
    for subformat in 0 1; do
        native convert "p$name.bmp" "native-$name-$subformat.tif" --subformat $subformat --yes >/dev/null 2>&1 ||
            fail "native convert to native-$name-$subformat.tif"
        win convert "p$name.bmp" "win-$name-$subformat.tif" --subformat $subformat --yes >/dev/null ||
            fail "Wine convert to win-$name-$subformat.tif"
        if [ ! -s "$scratch/native-$name-$subformat.tif" ] ||
            ! cmp -s "$scratch/native-$name-$subformat.tif" "$scratch/win-$name-$subformat.tif"; then
            fail "$name sub-format $subformat: written natively and under Wine differ or are missing"
        fi
    done
done
# Reading: info, the bitmap and the thumbnail of each file alike in both
# builds; the bitmap read back is the picture written.
for name in 1 4 8 24 g; do
    for subformat in 0 1; do
        tif=native-$name-$subformat.tif
        native_info=$(native info "$tif" 2>&1)
        win_info=$(win info "$tif")
        [ "$native_info" = "$win_info" ] || fail "info natively ($native_info) and under Wine ($win_info)"
        case $native_info in *" TIFF") ;; *) fail "info of $tif: $native_info" ;; esac
        native convert "$tif" "native-back-$name-$subformat.bmp" --subformat 1 --yes >/dev/null 2>&1 ||
            fail "native convert $tif back"
        win convert "$tif" "win-back-$name-$subformat.bmp" --subformat 1 --yes >/dev/null || fail "Wine convert $tif back"
        same_file "$tif read back in both builds" "native-back-$name-$subformat.bmp" "win-back-$name-$subformat.bmp"
        native thumbnail "$tif" "native-thumb-$name-$subformat.bmp" --yes >/dev/null 2>&1 || fail "native thumbnail $tif"
        win thumbnail "$tif" "win-thumb-$name-$subformat.bmp" --yes >/dev/null || fail "Wine thumbnail $tif"
        same_file "thumbnails of $tif in both builds" "native-thumb-$name-$subformat.bmp" "win-thumb-$name-$subformat.bmp"
    done
    # Greys are written with their palette made a ramp, so only the other
    # kinds come back byte for byte.
    if [ "$name" != g ]; then
        same_file "$name-bit TIFF read back" "p$name.bmp" "native-back-$name-0.bmp"
        same_file "$name-bit uncompressed TIFF read back" "p$name.bmp" "native-back-$name-1.bmp"
    fi
done

# An album made under Wine of the bitmaps and the compressed .tif files
# (sorted by name: native-N-0.tif comes before pN.bmp), then one scanned from
# a directory of them.
win album create tiff.alb --title TIFF >/dev/null || fail "Wine album create"
win album add tiff.alb p1.bmp native-1-0.tif p4.bmp native-4-0.tif p8.bmp native-8-0.tif p24.bmp native-24-0.tif \
    >/dev/null || fail "Wine album add"
win album sort tiff.alb --key name >/dev/null || fail "Wine album sort"
for pair in "1 5" "2 6" "3 7" "4 8"; do
    read -r tif bmp <<<"$pair"
    win album thumbnail tiff.alb "$tif" "album-thumb-$tif.bmp" --yes >/dev/null || fail "Wine album thumbnail $tif"
    win album thumbnail tiff.alb "$bmp" "album-thumb-$bmp.bmp" --yes >/dev/null || fail "Wine album thumbnail $bmp"
    same_file "Wine album thumbnails of entries $tif (TIFF) and $bmp (bitmap)" "album-thumb-$tif.bmp" "album-thumb-$bmp.bmp"
done
mkdir -p "$scratch/scan"
cp "$scratch"/native-*-1.tif "$scratch/scan/"
win album create scan.alb --title Scan >/dev/null || fail "Wine album create (scan)"
win album scan scan.alb scan >/dev/null || fail "Wine album scan"
win album sort scan.alb --key name >/dev/null || fail "Wine album sort (scan)"
entry=0
for name in 1 24 4 8 g; do  # the names' order
    entry=$((entry + 1))
    win album thumbnail scan.alb "$entry" "scan-thumb-$entry.bmp" --yes >/dev/null || fail "Wine scanned thumbnail $entry"
    same_file "scanned native-$name-1.tif's album thumbnail" "scan-thumb-$entry.bmp" "native-thumb-$name-1.bmp"
done
[ "$failures" -eq 0 ] && echo "tiff_cli: all checks passed"
exit $((failures > 0))
