#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks what it installs.
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$build_dir"
cpack -G DEB -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/*.deb)
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
check "program in /usr/bin" '[ -x "$root/usr/bin/tapping-setup" ]'
check "desktop entry" '[ -f "$root/usr/share/applications/tapping-setup.desktop" ]'
check "desktop entry has the Japanese name" 'grep -q "^Name=タッピングマシン設定ソフト$" "$root/usr/share/applications/tapping-setup.desktop"'
check "desktop entry runs the program" 'grep -q "^Exec=tapping-setup$" "$root/usr/share/applications/tapping-setup.desktop"'
check "icon" '[ -s "$root/usr/share/icons/hicolor/32x32/apps/tapping-setup.png" ]'
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 qt6-qpa-plugins fonts-ipafont-gothic qt6-translations-l10n; do
    check "depends on $dep" '[[ "$depends" == *"$dep"* ]]'
done
check "package name" '[ "$(dpkg-deb -f "$deb" Package)" = tapping-setup ]'
# The installed program carries its pictures inside: nothing else from the source tree is needed.
check "no loose pictures" '[ -z "$(find "$root" -name "*.png" ! -path "*/icons/*")" ]'
exit $fail
