# Sourced by run.sh and test.sh: the Debian packages each needs, installing the
# missing ones (the only step that needs root), and running the rest of the
# script as the user who started it.
RUN_PACKAGES="build-essential cmake ninja-build ccache qt6-base-dev qt6-base-dev-tools libgl-dev fonts-ipafont-gothic qt6-qpa-plugins qt6-translations-l10n x11-utils xvfb xauth pkgconf libxcb1-dev"
TEST_PACKAGES="$RUN_PACKAGES clang libclang-rt-14-dev libbenchmark-dev python3 python3-pil python3-ezdxf xdotool openbox dpkg-dev file lintian desktop-file-utils appstream python3-pyatspi at-spi2-core dbus-x11 orca g++-mingw-w64-x86-64-posix clang-format"

ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing packages and no sudo: as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
            return 1
        fi
        as_root=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Started with sudo by a user, the script installed what it needed as root and
# now carries on as that user: the build trees, the program and the files it
# saves belong to the user, not to root. Started by root itself (a fresh CI
# machine), there is no other user to be, and it carries on as root.
continue_as_invoking_user() {
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        local home runtime
        home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
        runtime=/run/user/$(id -u "$SUDO_USER")
        [ -d "$runtime" ] || runtime=
        exec sudo -u "$SUDO_USER" -H env PATH="$PATH" DISPLAY="${DISPLAY:-}" WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" \
            XAUTHORITY="${XAUTHORITY:-$home/.Xauthority}" XDG_RUNTIME_DIR="$runtime" "$@"
    fi
}

# A build tree left behind by an earlier run as root cannot be written by a user.
check_build_tree() {
    local tree=$1 stuck
    [ -e "$tree" ] || return 0
    stuck=$(find "$tree" -maxdepth 2 ! -writable -print -quit 2>/dev/null)
    if [ -n "$stuck" ]; then
        echo "$stuck belongs to $(stat -c %U "$stuck"); make the build folder yours with: sudo chown -R $(id -un): $tree" >&2
        return 1
    fi
}
