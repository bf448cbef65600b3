#!/usr/bin/env bash
# Measures the program side by side with its references, in one Release build:
# start-up to first paint and peak memory against a bare Qt window (alternating
# runs, median of RUNS), then the in-process benchmarks with their floors.
# With valgrind installed, also the instructions each start-up executes under
# callgrind, which on a busy or shared machine repeat where times do not.
# Not part of the tests. Usage: ./scripts/perf.sh [RUNS]   (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/perf
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=ON >/dev/null
if ! cmake --build "$build" -j "$(nproc)" --target startup_probe reference_window bench_datafile bench_screens >"$build.log" 2>&1; then
    cat "$build.log"
    exit 1
fi

# A real X server when there is none, so that the first paint is a real one.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

sample=examples/sample.csv
"$build/benchmarks/reference_window" >/dev/null 2>&1 || true # warm the file cache
"$build/benchmarks/startup_probe" "$sample" >/dev/null 2>&1 || true
# Alternating runs. The time runs from just before the process is started
# (the boot clock read by the launcher) to the end of the first paint that
# the probe reports on the same clock.
python3 - "$runs" "$build/benchmarks/reference_window" "$build/benchmarks/startup_probe" "$sample" <<'PY'
import statistics, subprocess, sys, time
runs, reference, program, sample = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def run(command):
    # A pause first, so that no run competes with the end of the one before
    # (the X server freeing its resources, the kernel its memory).
    time.sleep(0.25)
    started = time.clock_gettime(time.CLOCK_BOOTTIME) * 1000
    out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=True).stdout.split()
    return float(out[2]) - started, float(out[1])
times = {"p": [], "r": []}
memory = {"p": [], "r": []}
for _ in range(runs):
    for key, command in (("r", [reference]), ("p", [program, sample])):
        ms, kib = run(command)
        times[key].append(ms)
        memory[key].append(kib)
def line(name, a, b, unit, goal):
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"{name:<40} {ma:9.1f} {unit:<3} vs {mb:9.1f} {unit:<3} ratio {ma / mb:5.2f}  (goal <= {goal})")
print(f"median of {runs} alternating runs each")
line("start-up to first paint (filled screen)", times["p"], times["r"], "ms", 1.15)
line("peak resident memory", memory["p"], memory["r"], "KiB", 1.15)
PY

if command -v valgrind >/dev/null; then
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
    ref_ir=$(count "$build/benchmarks/reference_window")
    prog_ir=$(count "$build/benchmarks/startup_probe" "$sample")
    python3 -c "import sys; p, r = int(sys.argv[1]), int(sys.argv[2]); print(f\"{'start-up instructions (callgrind)':<40} {p / 1e6:9.1f} M   vs {r / 1e6:9.1f} M   ratio {p / r:5.2f}\")" "$prog_ir" "$ref_ir"
fi

echo
# The in-process figures, each pair alternating inside one benchmark run.
"$build/benchmarks/bench_screens" --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
    --benchmark_format=json 2>/dev/null >"$build/bench_screens.json"
python3 - "$build/bench_screens.json" <<'PY'
import json, sys
rows = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r["real_time"] for r in rows if r.get("aggregate_name") == "median"}
unit = {r["run_name"]: r["time_unit"] for r in rows if r.get("aggregate_name") == "median"}
def pair(name, a, b, goal):
    print(f"{name:<40} {median[a]:9.2f} {unit[a]:<3} vs {median[b]:9.2f} {unit[b]:<3} ratio {median[a] / median[b]:5.2f}  (goal <= {goal})")
pair("activation of the filled editing screen", "Form1Activate", "ActivateFloor", 1.5)
pair("opening the sample file", "OpenFile", "OpenFloor", 3)
pair("saving the sample file", "SaveFile", "SaveFloor", 1.5)
t = median["ApplyHoleTypeFields"]
us = t / 1000 if unit["ApplyHoleTypeFields"] == "ns" else t
print(f"{'field rule for all 20 rows':<40} {us:9.2f} us  (goal <= 100 us)")
PY
