#!/bin/bash
# MacPaint, Microsoft Paint and GEM paint files in both builds: the native
# thumbkp-cli and the Win32 thumbkp-cli.exe (under Wine) write the same bytes
# for each sub-format, each reads what the other wrote to the same pixels, and
# both describe the files alike.
#   paint_formats.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"
fixtures=$source_dir/tests/fixtures/bmp

native() { "$native_cli" "$@"; }
# Wine prints CRLF line ends; every comparison is of LF text.
win() { win_run "$@"; }
# same_bytes WHAT FIRST SECOND [SKIP]: equal files, from byte SKIP + 1 on.
same_bytes() {
    local skip=${4:-0}
    if [ ! -s "$2" ] || [ ! -s "$3" ]; then
        fail "$1: a file is missing or empty ($2, $3)"
    elif ! cmp -s <(tail -c +$((skip + 1)) "$2") <(tail -c +$((skip + 1)) "$3"); then
        fail "$1: $2 and $3 differ"
    fi
}

rm -rf "$scratch"
mkdir -p "$scratch/native" "$scratch/win" || fatal "cannot make $scratch"
[ -x "$native_cli" ] || fatal "no native thumbkp-cli at $native_cli"
[ -f "$win_cli" ] || fatal "no thumbkp-cli.exe at $win_cli"
windows_scratch=$(windows_path "$scratch")
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }

# The pictures, made by our own writer from the repository's fixtures.
native convert "$fixtures/win8-odd.bmp" "$scratch/page.bmp" --resize 576x720 --bw --subformat 1 --yes \
    >/dev/null 2>&1 || fatal "native convert to the page"
native convert "$fixtures/win8-odd.bmp" "$scratch/grey.bmp" --grey --subformat 1 --yes \
    >/dev/null 2>&1 || fatal "native convert to the grey picture"

# FORMAT FILE SOURCE OPTIONS SKIP: SKIP bytes are left out of the comparison
# (a MacBinary header holds the name as it was given).
for conversion in "plain.mac page.bmp --subformat=0 0" "wrapped.mac page.bmp --subformat=1 65" \
                  "page.msp page.bmp - 0" "page.img page.bmp - 0" "grey.img grey.bmp - 0"; do
    read -r file source options skip <<<"$conversion"
    options=${options/=/ }
    [ "$options" = "-" ] && options=
    # shellcheck disable=SC2086
    native convert "$scratch/$source" "$scratch/native/$file" --yes $options >/dev/null 2>&1 ||
        fail "native convert to $file"
    # shellcheck disable=SC2086
    win convert "$(wat "$source")" "$(wat "win/$file")" --yes $options >/dev/null 2>&1 ||
        fail "Wine convert to $file"
    same_bytes "$file natively and under Wine" "$scratch/native/$file" "$scratch/win/$file" "$skip"
    # Each reads the other's file back to the source picture.
    native convert "$scratch/win/$file" "$scratch/native/$file.bmp" --subformat 1 --yes >/dev/null 2>&1 ||
        fail "native reading Wine's $file"
    win convert "$(wat "native/$file")" "$(wat "win/$file.bmp")" --subformat 1 --yes >/dev/null 2>&1 ||
        fail "Wine reading the native $file"
    same_bytes "$file read back natively" "$scratch/$source" "$scratch/native/$file.bmp"
    same_bytes "$file read back under Wine" "$scratch/$source" "$scratch/win/$file.bmp"
    native_info=$(cd "$scratch/native" && native info "$file")
    win_info=$(cd "$scratch/native" && win info "$file")
    [ -n "$native_info" ] && [ "$native_info" = "$win_info" ] ||
        fail "info of $file: '$native_info' natively, '$win_info' under Wine"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "paint formats agree in both builds"
