#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $RUN_PACKAGES

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target tapping-setup

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is available: run it under a virtual X server with: xvfb-run -a build/release/app/tapping-setup"
    exit 1
fi
exec build/release/app/tapping-setup
