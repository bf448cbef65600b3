#!/usr/bin/env bash
# Measures the program side by side with its references, in one Release build:
# start-up to first paint and peak memory against a bare Qt window (alternating
# runs, median of RUNS), then the in-process benchmarks with their floors.
# Not part of the tests. Usage: ./scripts/perf.sh [RUNS]   (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/perf
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target startup_probe reference_window bench_datafile bench_screens >/dev/null

# A real X server when there is none, so that the first paint is a real one.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

sample=examples/sample.csv
program=() reference=() program_mem=() reference_mem=()
"$build/benchmarks/reference_window" >/dev/null 2>&1 || true # warm the file cache
"$build/benchmarks/startup_probe" "$sample" >/dev/null 2>&1 || true
for ((i = 0; i < runs; i++)); do
    read -r ms kib < <("$build/benchmarks/reference_window" 2>/dev/null)
    reference+=("$ms") reference_mem+=("$kib")
    read -r ms kib < <("$build/benchmarks/startup_probe" "$sample" 2>/dev/null)
    program+=("$ms") program_mem+=("$kib")
done

python3 - "${program[*]}" "${reference[*]}" "${program_mem[*]}" "${reference_mem[*]}" <<'PY'
import statistics, sys
p, r, pm, rm = ([float(x) for x in a.split()] for a in sys.argv[1:5])
def line(name, a, b, unit, goal):
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"{name:<40} {ma:9.1f} {unit:<3} vs {mb:9.1f} {unit:<3} ratio {ma / mb:5.2f}  (goal <= {goal})")
print(f"median of {len(p)} alternating runs each")
line("start-up to first paint (filled screen)", p, r, "ms", 1.25)
line("peak resident memory", pm, rm, "KiB", 1.3)
PY

echo
"$build/benchmarks/bench_screens" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'
"$build/benchmarks/bench_datafile" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'
