#!/bin/bash
# TIFF files in both builds: the native thumbkp-cli and the Win32
# thumbkp-cli.exe (under Wine) write the same .tif bytes from the same
# bitmap at every depth, greys included, in both sub-formats.
#   tiff_write.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
if [ $# -lt 4 ]; then
    echo "usage: $0 NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR..." >&2
    exit 2
fi
native_cli=$(realpath -m "$1")
win_cli=$(realpath -m "$2")
scratch=$(realpath -m "$3")
shift 3
emulator=("$@")
fixtures=$(cd "$(dirname "$0")/../.." && pwd)/tests/fixtures/bmp

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
native() { (cd "$scratch" && "$native_cli" "$@"); }
win() { (cd "$scratch" && "${emulator[@]}" "$win_cli" "$@" 2>&1 | tr -d '\r'); }

rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
pictures=("8 $fixtures/win8-odd.bmp" "4 $fixtures/os2-4.dib" "24 $fixtures/win8-odd.bmp --increase 24"
          "1 $fixtures/win8-odd.bmp --bw" "g $fixtures/win8-odd.bmp --increase 24 --grey")
for picture in "${pictures[@]}"; do
    read -r name source options <<<"$picture"
    # shellcheck disable=SC2086
    native convert "$source" "p$name.bmp" --subformat 1 --yes $options >/dev/null 2>&1 || fail "native picture p$name.bmp"
done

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
[ "$failures" -eq 0 ] && echo "tiff_write: all checks passed"
exit $((failures > 0))
