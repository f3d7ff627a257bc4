#!/usr/bin/env bash
# Installs what is missing, builds, and starts Thumbkeep under Wine. With no
# display it starts its own Xvfb, runs the program, saves a screenshot of its
# window as build/screenshot.png and exits. Arguments go to the program.
set -u
cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD=$ROOT/build
JOBS=${THUMBKP_JOBS:-$(nproc)}

source scripts/install-deps.sh
install_missing_packages || exit 1

mkdir -p "$BUILD"
# The build's own progress: ninja's status line, one line per step.
echo "run.sh: building the native build (the core, thumbkp-cli, thumbkp.dat)"
cmake -S . -B "$BUILD/native" -G Ninja >"$BUILD/run-native-configure.log" 2>&1 &&
    cmake --build "$BUILD/native" -j "$JOBS" ||
    { echo "run.sh: the native build failed (see $BUILD/run-native-configure.log and ./test.sh)" >&2; exit 1; }
echo "run.sh: building the Win32 build (thumbkp.exe, ERRBOX16.DLL, thumbkp-cli.exe)"
cmake -S . -B "$BUILD/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DTHUMBKP_HOST_DATA_FILE="$BUILD/native/bin/thumbkp.dat" \
    -DTHUMBKP_NATIVE_BINARY_DIR="$BUILD/native" >"$BUILD/run-win-configure.log" 2>&1 &&
    cmake --build "$BUILD/win" -j "$JOBS" ||
    { echo "run.sh: the Win32 build failed (see $BUILD/run-win-configure.log and ./test.sh)" >&2; exit 1; }

BIN=$BUILD/win/bin
PROGRAM=$BIN/thumbkp.exe
ARGS=("$@")
if [ ! -f "$PROGRAM" ]; then
    # Until the album program exists, the command-line tool is what there is.
    PROGRAM=$BIN/thumbkp-cli.exe
    [ ${#ARGS[@]} -gt 0 ] || ARGS=(--help)
fi

source scripts/wine-env.sh
# The program's own prefix, kept between runs (never ~/.wine).
if [ ! -f "$BUILD/wine-run/wine-prefix/system.reg" ]; then
    echo "run.sh: preparing the Wine prefix (once)"
    wine_env_prepare "$BUILD/wine-run" || exit 1
fi
export WINEPREFIX=$BUILD/wine-run/wine-prefix

# Files named on the command line in Linux form (path/to/x.alb) are handed to
# the program as the Windows paths Wine gives them (Z:\...\x.alb).
for index in "${!ARGS[@]}"; do
    if [ -e "${ARGS[$index]}" ]; then
        ARGS[$index]=$(winepath -w "$(realpath "${ARGS[$index]}")" 2>/dev/null || echo "${ARGS[$index]}")
    fi
done

# With no album named, open the demo album that the native build makes from
# generated pictures.
DEMO=$BUILD/native/bin/demo/demo.alb
if [ ${#ARGS[@]} -eq 0 ] && [ "$(basename "$PROGRAM")" = thumbkp.exe ] && [ -f "$DEMO" ]; then
    ARGS=("$(winepath -w "$DEMO" 2>/dev/null)")
fi

echo "run.sh: starting $(basename "$PROGRAM") under Wine"
if [ -n "${DISPLAY:-}" ] && [ "${THUMBKP_HEADLESS:-0}" != 1 ]; then
    exec wine "$PROGRAM" "${ARGS[@]}"
fi

# Headless: own Xvfb, run, screenshot, stop.
trap wine_env_stop EXIT
wine_env_start "" || exit 1
if [ "$(basename "$PROGRAM")" = thumbkp-cli.exe ]; then
    wine "$PROGRAM" "${ARGS[@]}"
    exit $?
fi
wine "$PROGRAM" "${ARGS[@]}" </dev/null >"$BUILD/run.log" 2>&1 &
PROGRAM_PID=$!
window=
for _ in $(seq 1 60); do
    sleep 0.5
    window=$(xwininfo -root -tree 2>/dev/null | grep -m1 '"Thumbkeep' | awk '{print $1}')
    [ -n "$window" ] && break
done
sleep 2
if [ -n "$window" ]; then
    import -window "$window" "$BUILD/screenshot.png"
else
    import -window root "$BUILD/screenshot.png"
fi
echo "No display: Thumbkeep ran under its own Xvfb; its window is in build/screenshot.png"
kill "$PROGRAM_PID" >/dev/null 2>&1
wineserver -k >/dev/null 2>&1
exit 0
