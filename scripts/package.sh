#!/usr/bin/env bash
# Builds the Debian package from its own Release build, with Debian's
# hardening flags, and prints the path of the .deb.
# Usage: ./scripts/package.sh [build folder]   (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $RUN_PACKAGES dpkg-dev >&2
continue_as_invoking_user "$PWD/scripts/package.sh" "$@"
build=${1:-build/package}
[[ "$build" = /* ]] || build=$PWD/$build
check_build_tree "$build" >&2
# Debian's full hardening: fortify and stack protection, and with +all also
# bind-now (relro with immediate binding) and a position-independent program.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF -DTM_BUILD_BENCHMARKS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --target tapping-setup packaging-files >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/tapping-setup_*.deb
