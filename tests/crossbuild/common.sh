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

# Thumbkeep's Win32 tool under the emulator, its output and errors kept
# apart; Wine prints CRLF line ends, and every comparison is of LF text.
# Checks that want the streams otherwise define their own `win`.
win_separately() {
    local status
    "${emulator[@]}" "$win_cli" "$@" >"$scratch/win.out" 2>"$scratch/win.err"
    status=$?
    tr -d '\r' <"$scratch/win.out"
    tr -d '\r' <"$scratch/win.err" >&2
    return $status
}
