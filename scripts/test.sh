#!/usr/bin/env bash
# Installs what is missing (with sudo when not root), then, as the user who ran
# it, builds and runs the whole test suite twice:
# a normal build, and a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (which also builds and briefly runs the fuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $TEST_PACKAGES
continue_as_invoking_user "$PWD/scripts/test.sh"
check_build_tree build

echo "=== Formatting ==="
./scripts/check_format.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "=== Normal build ==="
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build ==="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ -DTM_SANITIZE=ON -DTM_BUILD_FUZZ=ON -DTM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/asan --output-on-failure -j "$jobs"
