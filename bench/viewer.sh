#!/usr/bin/env bash
# Viewer and slide-show benchmark under Wine: CPU time of a 10-second timed
# slide show and of an open viewer against their wall time, and a Page Down
# on a 6000x4000 24-bit image against a full repaint of it.
# Usage: bench/viewer.sh [PAGE_DOWNS] (default 100). Needs the Win32 build
# (build/win, made when missing), Wine and Xvfb.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PAGE_DOWNS=${1:-100}
BUILD=${THUMBKP_WIN_BUILD:-$ROOT/build/win}
WORK=$(mktemp -d /tmp/thumbkp-viewer-bench.XXXXXX)
trap 'wine_env_stop; rm -rf "$WORK"' EXIT

if [ ! -f "$BUILD/libthumbkp_gui.a" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
x86_64-w64-mingw32-windres -O coff -I thumbkp/resources thumbkp/resources/thumbkp.rc -o "$WORK/thumbkp.res.o"
x86_64-w64-mingw32-g++ -std=c++20 -O2 -fno-exceptions -static -static-libgcc -static-libstdc++ \
    -DWINVER=0x0601 -D_WIN32_WINNT=0x0601 -I"$ROOT" bench/viewer_bench.cpp "$WORK/thumbkp.res.o" \
    "$BUILD/libthumbkp_gui.a" "$BUILD/libthumbkp_core.a" "$BUILD/errbox16/libERRBOX16.dll.a" \
    -lcomdlg32 -lgdi32 -luser32 -lshell32 -lwinspool -ladvapi32 -o "$WORK/viewer_bench.exe"
cp "$BUILD/bin/ERRBOX16.DLL" "$BUILD/bin/thumbkp.dat" "$WORK/"

source scripts/wine-env.sh
wine_env_prepare "$WORK/wine"
wine_env_start "$BUILD/bin"
WIN_WORK="Z:$(echo "$WORK" | tr '/' '\\')"
(cd "$WORK" && wine viewer_bench.exe "$WIN_WORK" "$PAGE_DOWNS")
