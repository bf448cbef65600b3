#!/usr/bin/env bash
# Measures taking the holes from a large drawing (the test plate among 50,000
# lines, arcs, texts and polylines, made here by tools/make_dxf_fixtures.py):
# the whole `tapping-setup --import-dxf` process against a whole Python
# process reading the same file with ezdxf (alternating runs, median of RUNS,
# wall time and peak memory), then the in-process benchmark of reading and
# recognising against a plain pass over the file's group codes.
# Not part of the tests. Usage: ./scripts/perf_dxf.sh [RUNS]   (default 9)
# BUILD names the build folder (default build/perf, a Release build).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${BUILD:-build/perf}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=ON >/dev/null
fi
if ! cmake --build "$build" -j "$(nproc)" --target tapping-setup bench_dxf >"$build.dxf.log" 2>&1; then
    cat "$build.dxf.log"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drawing=$work/large.dxf
/usr/bin/python3 tools/make_dxf_fixtures.py --large "$drawing"
echo "drawing: $(stat -c %s "$drawing") bytes, $(wc -l <"$drawing") lines"

/usr/bin/python3 - "$runs" "$build/app/tapping-setup" "$drawing" examples/sample.csv "$work" <<'PY'
import os, shutil, statistics, subprocess, sys, time
runs, program, drawing, sample, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
data = os.path.join(work, "data.csv")
commands = {
    "import": [program, "--import-dxf", drawing, "--material", "SUS", "--height", "6", data],
    "ezdxf": ["/usr/bin/python3", "-c", f"import ezdxf; ezdxf.readfile({drawing!r})"],
}
def run(command):
    shutil.copyfile(sample, data)
    time.sleep(0.25)  # no run competes with the end of the one before
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"{command[0]} failed: {status}")
    return time.monotonic() - started, usage.ru_maxrss
times = {k: [] for k in commands}
memory = {k: [] for k in commands}
for key, command in commands.items():  # warm the file cache and Python's byte code
    run(command)
for _ in range(runs):
    for key, command in commands.items():
        seconds, kib = run(command)
        times[key].append(seconds)
        memory[key].append(kib)
print(f"median of {runs} alternating runs each (wall time; peak resident memory)")
names = {"import": "--import-dxf", "ezdxf": "ezdxf.readfile"}
for key, name in names.items():
    t, m = times[key], memory[key]
    print(f"{'whole process, ' + name:<42} {statistics.median(t) * 1000:7.0f} ms (min {min(t) * 1000:.0f}, max {max(t) * 1000:.0f})  {statistics.median(m) / 1024:6.1f} MiB")
ti, te = (statistics.median(times[k]) for k in ("import", "ezdxf"))
print(f"ezdxf / import: {te / ti:.1f} times (goal >= 10)")
PY

TM_LARGE_DXF=$drawing "$build/benchmarks/bench_dxf" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=console 2>/dev/null | tee "$work/bench.txt"
/usr/bin/python3 - "$work/bench.txt" <<'PY'
import re, sys
median = {}
for line in open(sys.argv[1]):
    m = re.match(r"(\w+)_median\s+([\d.]+) ms", line)
    if m:
        median[m.group(1)] = float(m.group(2))
print(f"read and recognise / plain pass: {median['ReadAndRecognise'] / median['PlainGroupCodePass']:.2f} times (goal <= 3)")
PY
