#!/bin/bash
# Names beyond ASCII in both builds. Albums keep Windows-1252 text (Wine's
# ANSI code page): an album that the native thumbkp-cli scans of a folder with
# café.bmp, naïve.bmp and a sub-folder "Ünï Dir" lists under Wine with the
# same bytes as stored, and natively in UTF-8; thumbkp-cli.exe scans the same
# folder under Wine to the same entries (nothing skipped, nothing it cannot
# open), and its album lists natively in UTF-8.
#   names_roundtrip.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
set -u
source "$(dirname "$0")/common.sh"
fixture=$source_dir/tests/fixtures/bmp/win8-odd.bmp

native() { "$native_cli" "$@"; }
win() { win_run "$@"; }
same_text() {
    if [ -z "$2" ]; then
        fail "$1: nothing to compare (the expected text is empty)"
        return 1
    fi
    if [ "$2" != "$3" ]; then
        fail "$1 differ"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -n 20 >&2
        return 1
    fi
    return 0
}
# The listing's entry lines with the paths lower-cased in the album's code
# page: the Win32 build keeps paths in lower case, the native build keeps
# their case.
entries_ignoring_path_case() {
    tail -n +2 | iconv -f UTF-8 -t WINDOWS-1252 | LC_ALL=C awk -F '\t' -v OFS='\t' '{ $2 = tolower($2); print }' |
        LC_ALL=C tr '\300-\326\330-\336' '\340-\366\370-\376' | iconv -f WINDOWS-1252 -t UTF-8
}

rm -rf "$scratch"
mkdir -p "$scratch" || fatal "cannot make $scratch"
[ -x "$native_cli" ] || fatal "no native thumbkp-cli at $native_cli"
[ -f "$win_cli" ] || fatal "no thumbkp-cli.exe at $win_cli"
command -v iconv >/dev/null || fatal "iconv is needed"
windows_scratch=$(windows_path "$scratch")
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
# A Windows path in the scratch directory (Wine hands the program its
# arguments in the Windows code page).
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }

names=$scratch/names
mkdir -p "$names/Ünï Dir"
for picture in café.bmp naïve.bmp "Ünï Dir/plain.bmp"; do
    native convert "$fixture" "$names/$picture" --subformat 1 --yes >/dev/null 2>&1 || fatal "native convert to $picture"
done

# ---- made natively, read under Wine -----------------------------------------
run_native_scan=$(native album create "$scratch/native.alb" --title "Caf$(printf '\303\251')" 2>&1 &&
    native album scan "$scratch/native.alb" "$names" --recursive 2>&1)
[ $? = 0 ] || fail "native scan: $run_native_scan"
native_listing=$(native album list "$scratch/native.alb")
[ "$(head -n 1 <<<"$native_listing" | cut -f 1,3)" = "Café	3" ] || fail "the native album's header: $(head -n 1 <<<"$native_listing")"
for name in 'café.bmp' 'naïve.bmp' 'Ünï Dir\plain.bmp'; do
    grep -qF "\\names\\$name	" <<<"$native_listing" || fail "the native listing does not name $name"
done
# Under Wine the listing shows the bytes stored: Windows-1252.
win_of_native=$(win album list "$(wat native.alb)")
same_text "the native album listed under Wine (in the Windows code page) and natively" \
    "$(iconv -f UTF-8 -t WINDOWS-1252 <<<"$native_listing")" "$win_of_native"
# Every path of the native album names its file under Wine.
cp "$scratch/native.alb" "$scratch/orphans.alb"
removed=$(win album remove-orphans "$(wat orphans.alb)")
same_text "remove-orphans under Wine of the native album" "0 image(s) removed" "$removed"

# ---- scanned under Wine, read natively --------------------------------------
win album create "$(wat win.alb)" --title "Café" >/dev/null || fail "Wine album create"
scan_out=$(win album scan "$(wat win.alb)" "$(wat names)" --recursive --show-errors 2>"$scratch/scan.err")
[ $? = 0 ] || fail "the Wine scan: $(iconv -f WINDOWS-1252 -t UTF-8 <"$scratch/scan.err")"
same_text "what the Wine scan said" "3 image(s) added" "$scan_out"
# With every error shown, no file of the folder is one it cannot open.
grep -a "Thumbkeep:" "$scratch/scan.err" >&2 && fail "the Wine scan named files it could not add"
win_listing=$(native album list "$scratch/win.alb")
[ "$(head -n 1 <<<"$win_listing" | cut -f 1,3)" = "Café	3" ] || fail "the Wine album's header: $(head -n 1 <<<"$win_listing")"
same_text "the entries of the Wine album and of the native album (paths ignoring case)" \
    "$(entries_ignoring_path_case <<<"$native_listing")" "$(entries_ignoring_path_case <<<"$win_listing")"
# Natively the lower-cased paths of the Wine album find their files.
removed=$(native album remove-orphans "$scratch/win.alb" 2>&1)
same_text "remove-orphans natively of the Wine album" "0 image(s) removed" "$removed"

if [ "$failures" -ne 0 ]; then
    echo "names_roundtrip: $failures check(s) failed" >&2
    exit 1
fi
echo "names_roundtrip: every check passed"
exit 0
