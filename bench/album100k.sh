#!/usr/bin/env bash
# A large album: SaveAlbum, LoadAlbum, SortAlbum by name and a find over an
# album of ENTRIES entries (bench/album100k_bench.cpp, in one process) beside
# `cat` of the album file, `sort -f` of its file names and `grep -F` of a name
# that is not there (the names listed by thumbkp-cli album list), and the
# thumbkp-cli commands as whole processes (load, work, save). Best of RUNS.
# Usage: bench/album100k.sh [ENTRIES] [RUNS] (default 100000, 3). Needs the
# native build (build/native, made when missing).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ENTRIES=${1:-100000}
RUNS=${2:-3}
runs=$RUNS
BUILD=${THUMBKP_NATIVE_BUILD:-$ROOT/build/native}
WORK=$(mktemp -d /tmp/thumbkp-album100k-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

if [ ! -x "$BUILD/bin/thumbkp-cli" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
CLI=$BUILD/bin/thumbkp-cli
g++ -std=c++20 -O2 -fno-exceptions -I"$ROOT" bench/album100k_bench.cpp "$BUILD/libthumbkp_core.a" -o "$WORK/bench"
. "$ROOT/bench/besttime.sh"

echo "== album of $ENTRIES entries: in one process (best of $RUNS)"
"$WORK/bench" "$ENTRIES" "$RUNS" "$WORK/big.alb" | tee "$WORK/ours.txt"
"$CLI" album list "$WORK/big.alb" | tail -n +2 | cut -f2 >"$WORK/names.txt"
cat "$WORK/big.alb" "$WORK/names.txt" >/dev/null
echo "album file $(du -m "$WORK/big.alb" | cut -f1) MB, names $(du -k "$WORK/names.txt" | cut -f1) KB"

CAT=$(best_seconds cat "$WORK/big.alb")
SORT=$(best_seconds env LC_ALL=C sort -f "$WORK/names.txt")
GREP=$(best_seconds grep -c -F -i nothing.bmp "$WORK/names.txt")
cp "$WORK/big.alb" "$WORK/cli.alb"
CLI_LIST=$(best_seconds "$CLI" album list "$WORK/cli.alb")
CLI_FIND=$(best_seconds "$CLI" album find "$WORK/cli.alb" --name img000000)
CLI_SORT=$(best_seconds "$CLI" album sort "$WORK/cli.alb" --key name)

python3 - "$WORK/ours.txt" "$CAT" "$SORT" "$GREP" "$CLI_LIST" "$CLI_FIND" "$CLI_SORT" <<'PY'
import sys
ours = dict(line.split() for line in open(sys.argv[1]))
cat, sort, grep, cli_list, cli_find, cli_sort = (float(v) for v in sys.argv[2:8])
rows = [
    ("SaveAlbum", float(ours["save"]), "cat of the album file", cat),
    ("LoadAlbum", float(ours["load"]), "cat of the album file", cat),
    ("SortAlbum by name", float(ours["sort"]), "sort -f of the names", sort),
    ("FindFileName (no match)", float(ours["find"]), "grep -F -i of the names", grep),
    ("thumbkp-cli album list", cli_list, "cat of the album file", cat),
    ("thumbkp-cli album find --name", cli_find, "grep -F -i of the names", grep),
    ("thumbkp-cli album sort --key name", cli_sort, "sort -f of the names", sort),
]
print("| line | s | peer | peer s | ours / peer |")
print("|---|---:|---|---:|---:|")
for name, ours_s, peer, peer_s in rows:
    print("| %s | %.3f | %s | %.3f | %.1f |" % (name, ours_s, peer, peer_s, ours_s / peer_s))
PY
