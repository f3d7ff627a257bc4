#!/bin/bash
# Metafiles that other programs write, imported by thumbkp-cli.exe under Wine.
# Inkscape (--export-type=wmf) and LibreOffice (headless --convert-to wmf)
# turn the drawings of tests/fixtures/wmf/svg into metafiles; each one is
# imported at its placeable size (exactly) and compared with Inkscape's own
# rendering at that size: at most 5 % of the pixels may differ by more than
# 96 in a channel. Inkscape's files are compared with its rendering of the
# drawing itself; LibreOffice's window leaves a margin of the page out, so
# its files are compared with Inkscape's rendering of that metafile. A peer
# that is not installed is skipped with a message; with neither the test
# reports itself skipped (77).
#   wmf_peers.sh WIN32_CLI SCRATCH_DIR EMULATOR...
set -u
if [ $# -lt 3 ]; then
    echo "usage: $0 WIN32_CLI SCRATCH_DIR EMULATOR..." >&2
    exit 2
fi
win_cli=$(realpath -m "$1")
scratch=$(realpath -m "$2")
shift 2
emulator=("$@")
source "$(dirname "$0")/emulated.sh"
here=$(cd "$(dirname "$0")" && pwd)
drawings=$here/../fixtures/wmf/svg
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
fatal() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$scratch"
mkdir -p "$scratch/home" || exit 1
winepath=winepath
[ -x "$(dirname "${emulator[0]}")/winepath" ] && winepath="$(dirname "${emulator[0]}")/winepath"
windows_scratch=$("$winepath" -w "$scratch" 2>/dev/null | tr -d '\r')
[ -n "$windows_scratch" ] || fatal "winepath -w $scratch gave nothing"
wat() { printf '%s\\%s' "$windows_scratch" "${1//\//\\}"; }
win() { win_run "$@" 2>/dev/null; }

# The peers keep their settings in a home of their own and need no display.
peer() { env -u DISPLAY HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" "$@"; }

# "W H" of a placeable metafile at 96 pixels per inch, nothing when it is none.
placeable_size() {
    python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read(22)
if len(data) == 22:
    key, _, left, top, right, bottom, inch = struct.unpack_from("<IHhhhhH", data)
    if key == 0x9AC6CDD7 and inch and right > left and bottom > top:
        print((right - left) * 96 // inch, (bottom - top) * 96 // inch)
PYTHON
}

# Imports METAFILE under Wine and checks it against Inkscape's rendering of
# REFERENCE (a drawing or the metafile itself) at the metafile's size.
check_import() {
    local label=$1 metafile=$2 reference=$3
    local size width height
    size=$(placeable_size "$metafile")
    [ -n "$size" ] || { fail "$label: no placeable metafile"; return; }
    read -r width height <<<"$size"
    local name base
    name=$(basename "$metafile")
    base=${metafile%.wmf}
    local info
    info=$(cd "$(dirname "$metafile")" && win info "$name")
    [ "$info" = "$name: ${width}x${height}x24 Windows metafile" ] ||
        fail "$label: Wine info '$info', not ${width}x${height}"
    win convert "$(wat "${metafile#"$scratch"/}")" "$(wat "${base#"$scratch"/}.bmp")" --subformat 1 --yes >/dev/null ||
        { fail "$label: Wine convert"; return; }
    [ "$(identify -format '%wx%h' "$base.bmp" 2>/dev/null)" = "${width}x${height}" ] ||
        fail "$label: the imported bitmap is not ${width}x${height}"
    peer inkscape "$reference" --export-type=png --export-filename="$base.reference.png" \
        --export-width="$width" --export-height="$height" --export-background=white \
        --export-background-opacity=1 >/dev/null 2>&1 || { fail "$label: Inkscape cannot render $reference"; return; }
    convert "$base.bmp" -depth 8 "$base.ppm" && convert "$base.reference.png" -background white -flatten \
        -depth 8 "$base.reference.ppm" || { fail "$label: no PPM to compare"; return; }
    local percent
    percent=$(python3 "$here/differing_percent.py" "$base.ppm" "$base.reference.ppm")
    echo "$label: ${width}x${height}, $percent % of the pixels differ by more than 96"
    [ "$percent" != size ] && awk -v p="$percent" 'BEGIN { exit !(p <= 5) }' ||
        fail "$label: $percent % of the pixels differ from Inkscape's rendering"
}

if ! command -v identify >/dev/null || ! command -v convert >/dev/null; then
    echo "ImageMagick is not installed: nothing to compare with" >&2
    exit 77
fi
peers=0

if command -v inkscape >/dev/null; then
    peers=$((peers + 1))
    mkdir -p "$scratch/inkscape"
    for drawing in "$drawings"/*.svg; do
        name=$(basename "$drawing" .svg)
        peer inkscape "$drawing" --export-type=wmf --export-filename="$scratch/inkscape/$name.wmf" >/dev/null 2>&1 ||
            { fail "Inkscape cannot write $name.wmf"; continue; }
        check_import "Inkscape $name" "$scratch/inkscape/$name.wmf" "$drawing"
    done
else
    echo "Inkscape is not installed: its metafiles are not tried"
fi

if command -v soffice >/dev/null && command -v inkscape >/dev/null; then
    peers=$((peers + 1))
    mkdir -p "$scratch/libreoffice"
    peer soffice "-env:UserInstallation=file://$scratch/home/libreoffice" --headless --convert-to wmf \
        --outdir "$scratch/libreoffice" "$drawings"/*.svg >/dev/null 2>&1 || fail "LibreOffice cannot convert the drawings"
    for drawing in "$drawings"/*.svg; do
        name=$(basename "$drawing" .svg)
        [ -f "$scratch/libreoffice/$name.wmf" ] || { fail "LibreOffice wrote no $name.wmf"; continue; }
        check_import "LibreOffice $name" "$scratch/libreoffice/$name.wmf" "$scratch/libreoffice/$name.wmf"
    done
else
    echo "LibreOffice (with Inkscape to compare) is not installed: its metafiles are not tried"
fi

[ "$peers" -gt 0 ] || { echo "Neither Inkscape nor LibreOffice is installed"; exit 77; }
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "Metafiles from other programs import at their size, close to Inkscape's renderings"
