# win_run ARGS...: Thumbkeep's Win32 tool ($win_cli) under the emulator
# ($emulator, an array), for the checks that set both and source this. Its
# output and errors, CR LF made LF, are passed on when it has ended, and its
# status returned. A status that is none of the tool's own (0 done, 1 error,
# 2 usage, 100 Ctrl-C), or a 1 without the message the tool gives with it
# (but for album find's "nothing found"), means the emulator did not start or
# finish the program, which has been seen, rarely, under load; such a run is
# made again, three runs at most, each retry named on the check's own error
# output (fd 9, whatever the caller does with stderr) and in
# emulator-retries.log beside the scratch directory.
exec 9>&2
win_run() {
    local out err attempt status
    out=$(mktemp) && err=$(mktemp) || { echo "FAIL: no temporary files for the emulator's output" >&2; exit 1; }
    for attempt in 1 2 3; do
        "${emulator[@]}" "$win_cli" "$@" >"$out" 2>"$err"
        status=$?
        case $status in 0 | 2 | 100) break ;; esac
        # The tool names every error it ends with 1 (album find's 1 says that
        # nothing was found); any other 1 with nothing said came from outside
        # it (seen twice in full runs, never alone).
        [ "$status" = 1 ] && { [ -s "$out" ] || [ -s "$err" ] || [ "$1 ${2:-}" = "album find" ]; } && break
        echo "note: run $attempt of thumbkp-cli.exe $1 ended with status $status under the emulator:" \
            "$(tr -d '\r' <"$err" | head -c 400)" | tee -a "$(dirname "$scratch")/emulator-retries.log" >&9
    done
    tr -d '\r' <"$out"
    tr -d '\r' <"$err" >&2
    rm -f "$out" "$err"
    return $status
}
