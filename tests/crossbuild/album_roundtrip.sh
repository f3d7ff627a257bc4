#!/bin/bash
# An album made by one build opens in the other. The native thumbkp-cli and the
# Win32 thumbkp-cli.exe (under Wine) build, list, sort, search and export the
# same albums of one directory of BMP pictures, and must agree on every line
# and every byte: first an album made natively is read under Wine, then one
# made under Wine is read natively. Conversions (to bitmaps and Targa files,
# and of those Targa files back to bitmaps) give the same bytes in both.
#   album_roundtrip.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
# Exits 0 only when every check passed; each failure is named on stderr.
set -u
source "$(dirname "$0")/common.sh"
fixtures=$source_dir/tests/fixtures/bmp


native() { "$native_cli" "$@"; }
win() { win_run "$@"; }

# same_text WHAT EXPECTED ACTUAL: the two texts must be equal (and not empty).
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
# same_file WHAT EXPECTED ACTUAL: the two files must exist and be equal byte for byte.
same_file() {
    if [ ! -s "$2" ] || [ ! -s "$3" ]; then
        fail "$1: a file is missing or empty ($2, $3)"
        return 1
    fi
    if ! cmp -s "$2" "$3"; then
        fail "$1: $2 and $3 differ"
        return 1
    fi
    return 0
}
# run WHAT COMMAND...: the command must succeed.
run() {
    local what=$1
    shift
    local status=0
    "$@" >"$scratch/run.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$what: exit status $status ($(tr -d '\r' <"$scratch/run.out" | head -n 3 | tr '\n' ' '))"
        return 1
    fi
    return 0
}
# The entry lines of a listing with the paths lower-cased: the Win32 build
# stores paths in lower case, the native build keeps their case.
entries_ignoring_path_case() {
    tail -n +2 | awk -F '\t' -v OFS='\t' '{ $2 = tolower($2); print }'
}

rm -rf "$scratch"
mkdir -p "$scratch" || fatal "cannot make $scratch"
[ -x "$native_cli" ] || fatal "no native thumbkp-cli at $native_cli"
[ -f "$win_cli" ] || fatal "no thumbkp-cli.exe at $win_cli"
windows_scratch=$(windows_path "$scratch")
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
# Paths inside the scratch directory as each build is given them.
at() { printf '%s/%s' "$scratch" "$1"; }
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }

# ---- the pictures: made by our own writer from the repository's fixtures --
images=$scratch/images
mkdir -p "$images/Sub/deeper" "$images/plain"
make_picture() {
    local out=$1
    shift
    native convert "$@" "$images/$out" --yes >/dev/null 2>&1 || fatal "native convert to $out ($*)"
}
make_picture Wide.bmp "$fixtures/win8-odd.bmp" --resize 200x90 --increase 24 --subformat 1
make_picture tall-rle4.bmp "$fixtures/os2-4.dib" --resize 30x120 --subformat 2
make_picture odd.bmp "$fixtures/win8-odd.bmp" --subformat 1
make_picture Sub/Mixed.BMP "$fixtures/rle8.rle" --subformat 2
make_picture Sub/deeper/mono-os2.bmp "$fixtures/win8-odd.bmp" --bw --subformat 0
make_picture plain/grey.bmp "$fixtures/win8-odd.bmp" --resize 80x80 --grey --subformat 1
printf 'not a picture\n' >"$images/plain/notes.txt"
picture_count=6

# ---- info and convert agree ----------------------------------------------
pictures=(Wide.bmp tall-rle4.bmp odd.bmp Sub/Mixed.BMP Sub/deeper/mono-os2.bmp plain/grey.bmp)
native_info=$(cd "$images" && native info "${pictures[@]}")
win_info=$(cd "$images" && win info "${pictures[@]//\//\\}" | tr '\\' /)
same_text "info of the pictures natively and under Wine" "$native_info" "$win_info"
for conversion in "tall-rle4.bmp rle-to-rgb.bmp --subformat 1" "Wide.bmp wide-os2.bmp --subformat 0" \
                  "odd.bmp odd-rle8.bmp --subformat 2" "Sub/Mixed.BMP mixed-dithered.bmp --dither 8 --subformat 1" \
                  "odd.bmp odd-rle.tga --subformat 0" "Wide.bmp wide-raw.tga --subformat 1" \
                  "tall-rle4.bmp tall.tga --increase 8"; do
    read -r from to options <<<"$conversion"
    mkdir -p "$scratch/convert-native" "$scratch/convert-win"
    # shellcheck disable=SC2086
    run "native convert $conversion" native convert "$images/$from" "$scratch/convert-native/$to" --yes $options
    # shellcheck disable=SC2086
    run "Wine convert $conversion" win convert "$(wat "images/$from")" "$(wat "convert-win/$to")" --yes $options
    same_file "convert $conversion natively and under Wine" "$scratch/convert-native/$to" "$scratch/convert-win/$to"
done
# Targa files written natively read alike in both builds.
native_info=$(cd "$scratch/convert-native" && native info odd-rle.tga wide-raw.tga tall.tga)
win_info=$(cd "$scratch/convert-native" && win info odd-rle.tga wide-raw.tga tall.tga)
same_text "info of the Targa files natively and under Wine" "$native_info" "$win_info"
for tga in odd-rle.tga wide-raw.tga tall.tga; do
    run "native convert $tga" native convert "$scratch/convert-native/$tga" "$scratch/convert-native/$tga.bmp" --yes --subformat 1
    run "Wine convert $tga" win convert "$(wat "convert-native/$tga")" "$(wat "convert-win/$tga.bmp")" --yes --subformat 1
    same_file "convert $tga natively and under Wine" "$scratch/convert-native/$tga.bmp" "$scratch/convert-win/$tga.bmp"
done

# ---- the same edits, the same searches, the same exports in either build ---
# edit_album CLI ALBUM: the comments and keywords both directions use (the
# album is sorted by name first, so the numbers name the same pictures).
edit_album() {
    local cli=$1 album=$2
    run "$cli sort $album --key name" "$cli" album sort "$album" --key name &&
    run "$cli set 1" "$cli" album set "$album" 1 --comment 'grey ramp\tsquare' --keyword 1=sunset --keyword 2=Sea &&
    run "$cli set 3" "$cli" album set "$album" 3 --comment 'Mixed case, two lines\nsecond' --keyword 10=sunset &&
    run "$cli set 5" "$cli" album set "$album" 5 --keyword 3=seaside
}
# A native and a Wine run of the same read-only command on one album must print the same.
searches=("--keyword sea" "--keyword sea --whole-word" "--keyword Sea --match-case" "--comment MIXED --match-case"
          "--name mixed" "--name .bmp --from 3")
compare_searches() {
    local what=$1 native_album=$2 win_album=$3 search native_found win_found
    for search in "${searches[@]}"; do
        # shellcheck disable=SC2086
        native_found="$(native album find "$native_album" $search 2>&1; echo "exit status $?")"
        # shellcheck disable=SC2086
        win_found="$(win album find "$win_album" $search 2>&1; echo "exit status $?")"
        same_text "$what: find $search natively and under Wine" "$native_found" "$win_found"
    done
    [ -n "$(native album find "$native_album" --keyword sunset)" ] || fail "$what: find --keyword sunset found nothing"
}
# Every thumbnail exported natively (and under Wine when given the album's
# Windows path); they must be the thumbnails that thumbkp-cli thumbnail makes
# of the pictures.
compare_thumbnails() {
    local what=$1 native_album=$2 win_album=${3:-} number path
    mkdir -p "$scratch/thumbs-$what"
    for number in $(seq 1 $picture_count); do
        run "$what: native thumbnail $number" native album thumbnail "$native_album" "$number" \
            "$scratch/thumbs-$what/native-$number.bmp"
        if [ -n "$win_album" ]; then
            run "$what: Wine thumbnail $number" win album thumbnail "$win_album" "$number" \
                "$(wat "thumbs-$what/win-$number.bmp")"
            same_file "$what: thumbnail $number natively and under Wine" \
                "$scratch/thumbs-$what/native-$number.bmp" "$scratch/thumbs-$what/win-$number.bmp"
        fi
        path=$(native album list "$native_album" | awk -F '\t' -v n="$number" '$1 == n { print $2 }')
        path=$(cd "$images" && find . -type f -iname "$(basename "${path//\\//}")" | head -n 1)
        run "$what: native thumbnail of picture $number" native thumbnail "$images/$path" \
            "$scratch/thumbs-$what/made-$number.bmp"
        same_file "$what: album thumbnail $number and the thumbnail of its picture" \
            "$scratch/thumbs-$what/made-$number.bmp" "$scratch/thumbs-$what/native-$number.bmp"
    done
}
# The same sorts applied in turn to a copy of the album in each build leave
# byte-identical albums (so the same listings, which the native build prints).
compare_sorts() {
    local what=$1 album=$2 key
    shift 2
    cp "$album" "$scratch/$what-sorted-native.alb" && cp "$album" "$scratch/$what-sorted-win.alb"
    for key in "$@"; do
        # shellcheck disable=SC2086
        run "$what: native sort --key $key" native album sort "$scratch/$what-sorted-native.alb" --key $key
        # shellcheck disable=SC2086
        run "$what: Wine sort --key $key" win album sort "$(wat "$what-sorted-win.alb")" --key $key
        if ! same_file "$what: albums after sort --key $key natively and under Wine" \
                "$scratch/$what-sorted-native.alb" "$scratch/$what-sorted-win.alb"; then
            diff <(native album list "$scratch/$what-sorted-native.alb") \
                 <(native album list "$scratch/$what-sorted-win.alb") | head -n 20 >&2
            cp "$scratch/$what-sorted-native.alb" "$scratch/$what-sorted-win.alb"
        fi
    done
}

# ---- an album made natively, read under Wine --------------------------------
native_album=$(at native.alb)
run "native album create" native album create "$native_album" --title "Made natively" || fatal "no native album"
run "native album scan --recursive" native album scan "$native_album" "$images" --recursive || fatal "native scan failed"
edit_album native "$native_album" || fatal "the native edits failed"
native_listing=$(native album list "$native_album")
[ "$(head -n 1 <<<"$native_listing" | cut -f 3)" = "$picture_count" ] ||
    fail "the native album holds $(head -n 1 <<<"$native_listing" | cut -f 3) entries, not $picture_count"
grep -qF "$(printf 'z:%s' "${images//\//\\}")\\Sub\\Mixed.BMP" <<<"$native_listing" ||
    fail "the native album does not keep Sub/Mixed.BMP as its drive-Z path in its own case"
same_text "the native album listed natively and under Wine" "$native_listing" "$(win album list "$(wat native.alb)")"
compare_searches native-made "$native_album" "$(wat native.alb)"
compare_thumbnails native-made "$native_album" "$(wat native.alb)"
compare_sorts native-made "$native_album" "width --descending" extension "filesize --descending" location
# Under Wine every path of the native album names its file: nothing is an orphan.
cp "$native_album" "$scratch/native-orphans.alb"
run "Wine remove-orphans of the native album" win album remove-orphans "$(wat native-orphans.alb)"
same_text "the native album after remove-orphans under Wine" "$native_listing" \
    "$(native album list "$scratch/native-orphans.alb")"

# ---- an album made under Wine, read natively --------------------------------
win_album=$(at win.alb)
run "Wine album create" win album create "$(wat win.alb)" --title "Made under Wine" || fatal "no Wine album"
run "Wine album scan --recursive" win album scan "$(wat win.alb)" "$(wat images)" --recursive ||
    fatal "the Wine scan failed"
edit_album win "$(wat win.alb)" || fatal "the Wine edits failed"
win_listing=$(win album list "$(wat win.alb)")
same_text "the Wine album listed under Wine and natively" "$win_listing" "$(native album list "$win_album")"
same_text "the entries of the Wine album and of the native album (paths ignoring case)" \
    "$(entries_ignoring_path_case <<<"$native_listing")" "$(entries_ignoring_path_case <<<"$win_listing")"
[ "$(head -n 1 <<<"$win_listing" | cut -f 1)" = "Made under Wine" ] || fail "the Wine album lost its title"
compare_searches wine-made "$win_album" "$(wat win.alb)"
# The Wine album's thumbnails, exported natively, are the native album's
# (which Wine exported byte for byte the same above).
compare_thumbnails wine-made "$win_album"
for number in $(seq 1 $picture_count); do
    same_file "thumbnail $number of the native and of the Wine album" \
        "$scratch/thumbs-native-made/native-$number.bmp" "$scratch/thumbs-wine-made/native-$number.bmp"
done
compare_sorts wine-made "$win_album" "height --descending" bits size "name --descending"
# Natively the lower-cased paths of the Wine album still find their files.
cp "$win_album" "$scratch/win-orphans.alb"
run "native remove-orphans of the Wine album" native album remove-orphans "$scratch/win-orphans.alb"
same_text "the Wine album after remove-orphans natively" "$win_listing" "$(native album list "$scratch/win-orphans.alb")"
# Merging an album into its copy made by the other build adds nothing under Wine.
cp "$win_album" "$scratch/merged.alb"
win album merge "$(wat merged.alb)" "$(wat native.alb)" >/dev/null 2>&1
same_text "the Wine album after merging the native album into it under Wine" "$win_listing" \
    "$(native album list "$scratch/merged.alb")"
# And natively, though the native build keeps the case of its paths: the
# lower-cased paths of the Wine album find the same files as the native ones.
cp "$native_album" "$scratch/merged-native.alb"
native album merge "$scratch/merged-native.alb" "$win_album" >/dev/null 2>&1
same_text "the native album after merging the Wine album into it natively" "$native_listing" \
    "$(native album list "$scratch/merged-native.alb")"
# Both are in it already (under lower-cased paths): nothing is added, each is named.
readded="$(native album add "$scratch/win-orphans.alb" "$images/Sub/Mixed.BMP" "$images/Wide.bmp" 2>&1)"
[ $? = 1 ] || fail "native add of the Wine album's own pictures did not end with status 1"
same_text "native add of the Wine album's own pictures" \
    "Thumbkeep: $images/Sub/Mixed.BMP: is in the album already
Thumbkeep: $images/Wide.bmp: is in the album already
0 image(s) added" "$readded"
same_text "the Wine album after adding its own pictures natively" "$win_listing" \
    "$(native album list "$scratch/win-orphans.alb")"

# A picture changed on disk: update under Wine and natively read the same new
# file date (seconds since 1970, UTC) and size.
cp "$native_album" "$scratch/updated-by-wine.alb" && cp "$win_album" "$scratch/updated-natively.alb"
touch -d '2020-01-01 12:00:00 UTC' "$images/Wide.bmp"
run "Wine update of the native album" win album update "$(wat updated-by-wine.alb)"
run "native update of the Wine album" native album update "$scratch/updated-natively.alb"
updated_by_wine=$(native album list "$scratch/updated-by-wine.alb")
same_text "the albums updated under Wine and natively (paths ignoring case)" \
    "$(entries_ignoring_path_case <<<"$updated_by_wine")" \
    "$(native album list "$scratch/updated-natively.alb" | entries_ignoring_path_case)"
[ "$(awk -F '\t' '$2 ~ /Wide.bmp$/ { print $8 }' <<<"$updated_by_wine")" = 1577880000 ] ||
    fail "update under Wine did not store the new file date 1577880000 of Wide.bmp"

if [ "$failures" -ne 0 ]; then
    echo "album_roundtrip: $failures check(s) failed" >&2
    exit 1
fi
echo "album_roundtrip: every check passed"
exit 0
