# The timing that the benchmark scripts share, and the result lines that
# bench/run.sh collects; source it.
#   best "COMMAND LINE"     the shortest wall time of RUNS runs, in milliseconds
#   best_seconds COMMAND... the shortest wall time of `runs` runs, in seconds
best() {  # best wall time of RUNS runs of the command line, in milliseconds
    python3 - "$RUNS" "$1" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True)
    took = time.perf_counter() - start
    best = took if best is None or took < best else best
print("%.2f" % (best * 1000))
PY
}

best_seconds() {
    local best="" start end elapsed
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        elapsed=$(echo "($end - $start) / 1000000000" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$elapsed < $best" | bc -l)" = 1 ]; then best=$elapsed; fi
    done
    echo "$best"
}

# The line bench/run.sh collects into bench/README.md's table. A script takes
# part by printing its comparisons through bench_compare (or lines of the same
# form):
#   result<TAB>BENCH<TAB>LINE<TAB>OURS_S<TAB>OURS_KB<TAB>PEER<TAB>PEER_S<TAB>PEER_KB
# BENCH is the script's name, LINE what was compared, the seconds the best
# wall time of the runs, the KB the peak resident memory (maximum resident set
# size of `/usr/bin/time -v`) of one run; "-" where a figure is not measured.
#
#   bench_compare LINE "OUR COMMAND LINE" PEER "PEER COMMAND LINE"
#
# times both command lines (best of $RUNS, or $runs, or 5 runs, output thrown
# away), measures their peak memory and prints the result line.
bench_seconds() {  # bench_seconds "COMMAND LINE": best wall seconds of the runs
    python3 - "${RUNS:-${runs:-5}}" "$1" <<'PY'
import subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    best = took if best is None or took < best else best
print("%.4f" % best)
PY
}

bench_peak_kb() {  # bench_peak_kb "COMMAND LINE": peak resident KB of one run
    /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p'
}

bench_compare() {
    local line=$1 ours=$2 peer=$3 theirs=$4
    printf 'result\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$0" .sh)" "$line" \
        "$(bench_seconds "$ours")" "$(bench_peak_kb "$ours")" "$peer" "$(bench_seconds "$theirs")" "$(bench_peak_kb "$theirs")"
}
