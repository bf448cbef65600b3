#!/usr/bin/env bash
# Installs what is missing (with sudo when not root), then builds the program
# and starts it as the user who ran this script.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $RUN_PACKAGES
continue_as_invoking_user "$PWD/scripts/run.sh"

# A display that answers, checked before the build: DISPLAY set to a dead or
# unreachable X server gets the same hint as no display at all.
display_usable() {
    if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; then
        return 0
    fi
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}
if ! display_usable; then
    echo "画面に接続できません（No usable display）: run it in a virtual X server with: xvfb-run -a ./scripts/run.sh" >&2
    exit 1
fi

check_build_tree build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target tapping-setup
exec build/release/app/tapping-setup
