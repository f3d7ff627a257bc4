#!/usr/bin/env bash
# Builds both builds and runs both suites: the native one directly, the Win32
# one under Wine with its own Xvfb and a fresh prefix. Ends with one line
# "N passed, N failed" summing both. Non-zero exit on any failure.
set -u
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${THUMBKP_JOBS:-$(nproc)}
BUILD=$ROOT/build
RESULTS=$BUILD/results

source scripts/install-deps.sh
install_missing_packages || exit 1

# One Wine prefix template per run, copied for the suite.
rm -rf "$RESULTS" "$BUILD/wine"
mkdir -p "$RESULTS/native" "$RESULTS/win"

fail_build() {
    echo "Build failed: $1" >&2
    echo "0 passed, 1 failed"
    exit 1
}

echo "== native build"
cmake -S . -B "$BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/native-configure.log" 2>&1 ||
    { cat "$BUILD/native-configure.log"; fail_build native; }
cmake --build "$BUILD/native" -j "$JOBS" 2>&1 | tail -n 40
[ "${PIPESTATUS[0]}" = 0 ] || fail_build native

echo "== win32 build"
cmake -S . -B "$BUILD/win" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DTHUMBKP_HOST_DATA_FILE="$BUILD/native/bin/thumbkp.dat" \
    -DTHUMBKP_NATIVE_BINARY_DIR="$BUILD/native" >"$BUILD/win-configure.log" 2>&1 ||
    { cat "$BUILD/win-configure.log"; fail_build win32; }
cmake --build "$BUILD/win" -j "$JOBS" 2>&1 | tail -n 40
[ "${PIPESTATUS[0]}" = 0 ] || fail_build win32

echo "== native suite"
GTEST_OUTPUT="xml:$RESULTS/native/" ctest --test-dir "$BUILD/native" -j "$JOBS" --timeout 900 \
    --output-on-failure --output-junit "$RESULTS/native.junit.xml" 2>&1 | tail -n 60

echo "== win32 suite (Wine)"
source scripts/wine-env.sh
trap wine_env_stop EXIT
if wine_env_prepare "$BUILD/wine" && wine_env_start "$BUILD/win/bin"; then
    # GoogleTest on Windows wants a Windows path to treat the value as a directory.
    WIN_RESULTS="Z:$(echo "$RESULTS/win/" | tr '/' '\\')"
    GTEST_OUTPUT="xml:$WIN_RESULTS" ctest --test-dir "$BUILD/win" -j "$JOBS" --timeout 900 \
        --output-on-failure --output-junit "$RESULTS/win.junit.xml" 2>&1 | tail -n 60
fi
wine_env_stop

# The palette branches need a display with a palette: an 8-bit Xvfb.
echo "== win32 palette display (Wine, 8-bit Xvfb)"
mkdir -p "$RESULTS/win8"
if THUMBKP_XVFB_SCREEN=1024x768x8 wine_env_start "$BUILD/win/bin"; then
    WIN8_RESULTS="Z:$(echo "$RESULTS/win8/" | tr '/' '\\')"
    (cd "$BUILD/win/bin" && GTEST_OUTPUT="xml:$WIN8_RESULTS" timeout 300 wine win_tests.exe \
        --gtest_filter='ShellPalette.*:ViewerPaletteDisplay.*' 2>&1 | tail -n 5)
fi
wine_env_stop

# The viewers on the screen sizes their figures were laid out for.
for screen in 640x480x24 800x600x24; do
    echo "== win32 viewers on a $screen screen (Wine)"
    mkdir -p "$RESULTS/win$screen"
    if THUMBKP_XVFB_SCREEN=$screen wine_env_start "$BUILD/win/bin"; then
        SCREEN_RESULTS="Z:$(echo "$RESULTS/win$screen/" | tr '/' '\\')"
        (cd "$BUILD/win/bin" && GTEST_OUTPUT="xml:$SCREEN_RESULTS" timeout 300 wine win_tests.exe \
            --gtest_filter='ViewerTest.*' 2>&1 | tail -n 3)
    fi
    wine_env_stop
done

echo "== summary"
python3 scripts/summarize.py "$RESULTS/native.junit.xml" "$RESULTS/native" \
    "$RESULTS/win.junit.xml" "$RESULTS/win" - "$RESULTS/win8" \
    - "$RESULTS/win640x480x24" - "$RESULTS/win800x600x24"
