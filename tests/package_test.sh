#!/usr/bin/env bash
# Builds the Debian package the way the README does (scripts/package.sh, its
# own Release build), checks it with lintian, desktop-file-validate and
# appstreamcli, then unpacks it into a scratch root and checks what it installs.
# Usage: package_test.sh <build folder for the package>
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
deb=$("$source_dir/scripts/package.sh" "$build_dir" | tail -n 1)
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

# What a Debian reviewer and a software centre run; any error or warning fails.
echo "--- lintian"
check "lintian: no error and no warning" 'lintian --fail-on error,warning --info --pedantic "$deb"'
echo "--- desktop-file-validate"
check "desktop entry validates" 'desktop-file-validate "$root/usr/share/applications/tapping-setup.desktop"'
echo "--- appstreamcli validate"
metainfo="$root/usr/share/metainfo/jp.tapping_setup.tapping_setup.metainfo.xml"
check "metainfo validates" 'appstreamcli validate --no-net --strict "$metainfo"'
echo "--- appstreamcli validate-tree"
check "installed tree validates (metainfo named after its id, desktop entry, icons)" \
    'appstreamcli validate-tree --no-net "$root" && ! appstreamcli validate-tree --no-net "$root" 2>&1 | grep -qE "^[WE]:|warning|error"'

check "program in /usr/bin" '[ -x "$root/usr/bin/tapping-setup" ]'
check "program is stripped" 'file "$root/usr/bin/tapping-setup" | grep -q ", stripped"'
# Printing is a module loaded on first use, found relative to the program:
# it must lie where the program looks (a UTF-16 text in the program), among
# the architecture's private libraries.
module="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tapping-setup/tapping-setup-print.so"
check "printing module beside the program's libraries, stripped" 'file "$module" | grep -q "shared object.*, stripped"'
check "program looks for the printing module where it is installed" \
    'strings -e l "$root/usr/bin/tapping-setup" | grep -qx "../lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tapping-setup"'
check "program itself does not load the printing library" '! readelf -dW "$root/usr/bin/tapping-setup" | grep -q PrintSupport'
# Debian's full hardening: relro with bind-now, a position-independent program, fortified calls.
program="$root/usr/bin/tapping-setup"
# (grep without -q: an early exit would break readelf's pipe and fail the pipeline.)
check "program is built with relro and bind-now" 'readelf -lW "$program" | grep GNU_RELRO >/dev/null && readelf -dW "$program" | grep -E "BIND_NOW|FLAGS_1.*NOW" >/dev/null'
check "program is position independent" 'readelf -hW "$program" | grep "DYN (Position-Independent Executable" >/dev/null'
check "program has stack protection" 'readelf --dyn-syms -W "$program" | grep "__stack_chk_fail" >/dev/null'
# Fortified calls show in the binary only where a call can be checked: the build's flags tell.
check "program is compiled with fortify and optimisation" 'grep "^CMAKE_CXX_FLAGS:" "$build_dir/CMakeCache.txt" | grep -q -- "-O2.*-D_FORTIFY_SOURCE=2"'
entry="$root/usr/share/applications/tapping-setup.desktop"
check "desktop entry" '[ -f "$entry" ]'
check "desktop entry has the English name of the AppStream file" 'grep -q "^Name=Tapping Machine Setup$" "$entry" && grep -q "<name>Tapping Machine Setup</name>" "$metainfo"'
check "desktop entry has the Japanese name" 'grep -q "^Name\[ja\]=タッピングマシン設定ソフト$" "$entry"'
check "desktop entry has a Japanese generic name" 'grep -q "^GenericName\[ja\]=運転データ編集$" "$entry"'
check "desktop entry runs the program with the file" 'grep -q "^Exec=tapping-setup %f$" "$entry"'
# Installing the program must not make it the default for every .csv (a
# household CSV would open in it): it claims no file type.
check "desktop entry claims no file type" '! grep -q "^MimeType=" "$entry"'
apps=$(XDG_DATA_DIRS="$root/usr/share:/usr/share" XDG_DATA_HOME="$scratch/none" XDG_CONFIG_HOME="$scratch/none" \
       XDG_CONFIG_DIRS="$scratch/none" PATH="$root/usr/bin:$PATH" gio mime text/csv 2>&1 || true)
echo "$apps"
check "not the default for text/csv" '[[ "$apps" != *tapping-setup.desktop* ]]'
check "desktop entry has keywords" 'grep -q "^Keywords=" "$entry"'
for size in 16 32 48 64 128 256; do
    check "icon at $size px" '[ "$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/tapping-setup.png" | grep -o "[0-9]* x [0-9]*")" = "$size x $size" ]'
done
check "scalable icon" 'grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/tapping-setup.svg"'
check "English manual page" 'zcat "$root/usr/share/man/man1/tapping-setup.1.gz" | grep -q "^.SH NAME"'
check "Japanese manual page" 'zcat "$root/usr/share/man/ja/man1/tapping-setup.1.gz" | grep -q "^.SH 名前"'
check "machine-readable copyright" 'head -n 1 "$root/usr/share/doc/tapping-setup/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"'
check "changelog" 'zcat "$root/usr/share/doc/tapping-setup/changelog.Debian.gz" | head -n 1 | grep -q "^tapping-setup ($(dpkg-deb -f "$deb" Version))"'
# The words of the package follow the program: the newest changelog entry is
# the version the program reports, and every option its help lists is
# explained under OPTIONS in both manual pages.
echo "--- changelog and manual pages against the program"
program_version=$("$program" --version 2>/dev/null | awk '{print $NF}')
newest_entry=$(zcat "$root/usr/share/doc/tapping-setup/changelog.Debian.gz" | head -n 1 | sed -E 's/^tapping-setup \(([^)-]+)-[^)]*\).*/\1/')
echo "program $program_version, newest changelog entry $newest_entry"
check "newest changelog entry is the program's version" '[ -n "$program_version" ] && [ "$newest_entry" = "$program_version" ]'
help_options=$(LANG=C LC_ALL=C "$program" --help 2>/dev/null | grep -oE '(^|[][ ,|])--?[a-z][a-z-]*' | sed -E 's/^[][ ,|]//' | sort -u)
echo "options of --help:" $help_options
check "--help lists options" '[ -n "$help_options" ]'
options_of() { zcat "$1" | sed 's/\\-/-/g' | awk -v head="$2" '$0 ~ "^[.]SH " head { on = 1; next } /^[.]SH/ { on = 0 } on'; }
english_options=$(options_of "$root/usr/share/man/man1/tapping-setup.1.gz" OPTIONS)
japanese_options=$(options_of "$root/usr/share/man/ja/man1/tapping-setup.1.gz" オプション)
for option in $help_options; do
    check "$option under OPTIONS of the English manual page" 'grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$english_options"'
    check "$option under オプション of the Japanese manual page" 'grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$japanese_options"'
done
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
check "desktop entry names the window class, the program's name" '[ "$desktop_class" = tapping-setup ]'

depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the binary: versioned library packages, not a hand-written list.
for dep in "libqt6widgets6 (>=" "libqt6core6 (>=" "libqt6printsupport6 (>=" "libc6 (>=" qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic; do
    check "depends on $dep" '[[ "$depends" == *"$dep"* ]]'
done
recommends=$(dpkg-deb -f "$deb" Recommends)
# A working bridge for Japanese input, each alternative a package of the archive.
check "recommends a Japanese input engine for ibus or fcitx5" '[[ "$recommends" == *"ibus-mozc | fcitx5-mozc"* ]]'
check "recommends Qt 6's bridge to fcitx5" '[[ "$recommends" == *fcitx5-frontend-qt6* ]]'
for p in $(tr ',|' '  ' <<<"$recommends"); do
    check "recommended $p is in the archive" 'apt-cache show "$p" >/dev/null 2>&1'
done
check "package name" '[ "$(dpkg-deb -f "$deb" Package)" = tapping-setup ]'
# The installed program carries its pictures inside: nothing else from the source tree is needed.
check "no loose pictures" '[ -z "$(find "$root" -name "*.png" ! -path "*/icons/*")" ]'
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
exit $fail
