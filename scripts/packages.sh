# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
RUN_PACKAGES="build-essential cmake ninja-build ccache qt6-base-dev qt6-base-dev-tools libgl-dev fonts-ipafont-gothic qt6-translations-l10n"
TEST_PACKAGES="$RUN_PACKAGES clang libclang-rt-14-dev libbenchmark-dev python3 python3-pil xvfb xauth xdotool openbox x11-utils dpkg-dev python3-pyatspi at-spi2-core dbus-x11"

ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}. Run this command as root or with sudo." >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
