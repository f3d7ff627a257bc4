# What every cross-build check shares: its arguments, the failure count and
# the Windows form of a path. A check sources it first and is called as
#   CHECK.sh NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR...
if [ $# -lt 4 ]; then
    echo "usage: $0 NATIVE_CLI WIN32_CLI SCRATCH_DIR EMULATOR..." >&2
    exit 2
fi
native_cli=$(realpath -m "$1")
win_cli=$(realpath -m "$2")
scratch=$(realpath -m "$3")
shift 3
emulator=("$@")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
fatal() {
    echo "FAIL: $*" >&2
    exit 1
}

# The Windows form of a path, through the emulator's own winepath.
windows_path() {
    local winepath=winepath
    [ -x "$(dirname "${emulator[0]}")/winepath" ] && winepath="$(dirname "${emulator[0]}")/winepath"
    "$winepath" -w "$1" 2>/dev/null | tr -d '\r'
}

source "$(dirname "${BASH_SOURCE[0]}")/emulated.sh"

# win_run keeps the tool's output and errors apart; checks that want the
# streams otherwise define their own `win` over it.

# For checks that work on relative names in a fresh scratch directory: both
# tools run there (Wine's errors joined to its output, its CR LF become LF),
# and same_file NAME A B fails NAME unless scratch files A and B are the same
# non-empty bytes.
use_scratch_directory() {
    native() { (cd "$scratch" && "$native_cli" "$@"); }
    win() { (cd "$scratch" && win_run "$@" 2>&1); }
    same_file() {
        if [ ! -s "$scratch/$2" ] || ! cmp -s "$scratch/$2" "$scratch/$3"; then
            fail "$1: $2 and $3 differ or are missing"
        fi
    }
    rm -rf "$scratch"
    mkdir -p "$scratch" || exit 1
}

# The pictures p1.bmp, p4.bmp, p8.bmp and p24.bmp, one per depth, made
# natively as plain bitmaps in the scratch directory, and any further
# "NAME SOURCE OPTIONS..." given.
make_depth_pictures() {
    local fixtures=$source_dir/tests/fixtures/bmp picture name source options
    for picture in "8 $fixtures/win8-odd.bmp" "4 $fixtures/os2-4.dib" "24 $fixtures/win8-odd.bmp --increase 24" \
        "1 $fixtures/win8-odd.bmp --bw" "$@"; do
        read -r name source options <<<"$picture"
        # shellcheck disable=SC2086
        native convert "$source" "p$name.bmp" --subformat 1 --yes $options >/dev/null 2>&1 ||
            fail "native picture p$name.bmp"
    done
}
