# The timing that the benchmark scripts share; source it.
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
