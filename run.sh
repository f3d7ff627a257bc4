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

cmake -S . -B "$BUILD/native" -G Ninja >/dev/null && cmake --build "$BUILD/native" -j "$JOBS" >/dev/null ||
    { echo "run.sh: the native build failed (see ./test.sh for details)" >&2; exit 1; }
cmake -S . -B "$BUILD/win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DTHUMBKP_HOST_DATA_FILE="$BUILD/native/bin/thumbkp.dat" \
    -DTHUMBKP_NATIVE_BINARY_DIR="$BUILD/native" >/dev/null &&
    cmake --build "$BUILD/win" -j "$JOBS" >/dev/null ||
    { echo "run.sh: the Win32 build failed (see ./test.sh for details)" >&2; exit 1; }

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
    wine_env_prepare "$BUILD/wine-run" || exit 1
fi
export WINEPREFIX=$BUILD/wine-run/wine-prefix

# With no album named, open the demo album that the native build makes from
# generated pictures.
DEMO=$BUILD/native/bin/demo/demo.alb
if [ ${#ARGS[@]} -eq 0 ] && [ "$(basename "$PROGRAM")" = thumbkp.exe ] && [ -f "$DEMO" ]; then
    ARGS=("$(winepath -w "$DEMO" 2>/dev/null)")
fi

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
