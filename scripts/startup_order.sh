#!/usr/bin/env bash
# Writes app/startup-order.txt: the program's own functions that run while it
# starts, as callgrind sees them in the start-up probe (the program's real
# start, to the first paint of the filled editing screen, and its end). The
# program's link lays these out first, together, so that the start faults in
# a few pages of code instead of most of them. Names that the code no longer
# has are passed over by the linker; run this again after large changes to
# the start. Not part of the tests. Usage: ./scripts/startup_order.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/perf
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target startup_probe >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$profile" \
    "$build/benchmarks/startup_probe" examples/sample.csv >/dev/null 2>&1
callgrind_annotate --threshold=100 "$profile" | python3 -c '
import re, sys
names = set()
for line in sys.stdin:
    found = re.match(r"^\s*[\d,]+ \([^)]*\)\s+\S*?:(\S+) \[.*/startup_probe\]$", line)
    if not found or found.group(1).startswith("0x"):
        continue
    name = re.sub(r"'"'"'\d+$", "", found.group(1))  # callgrind marks recursion as name'"'"'2
    names.add(name)
    # A complete-object constructor or destructor is an alias of the base
    # object one, whose section carries the base name.
    names.add(re.sub(r"C1E", "C2E", name, count=1))
    names.add(re.sub(r"D1E", "D2E", name, count=1))
print("# The functions the program runs while it starts, laid out first by the link.")
print("# Written by scripts/startup_order.sh; a name the code no longer has is passed over.")
for name in sorted(names):
    print(".text." + name)
    print(".text.startup." + name)
' >app/startup-order.txt
echo "app/startup-order.txt: $(grep -c '^\.text\.startup\.' app/startup-order.txt) functions"
