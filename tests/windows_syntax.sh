#!/bin/sh
# Compiles every source of the program as a Windows build would see it: with
# the MinGW cross compiler (so _WIN32 and Qt's Q_OS_WIN are set and the
# platform's Windows files are taken instead of the Linux ones) against this
# machine's Qt headers, syntax only. It proves that no source uses something
# Windows' compiler and C library lack; it links nothing and runs nothing.
# Usage: windows_syntax.sh COMPILER SOURCE_ROOT QT_INCLUDE_DIR...
set -u
cxx=$1
root=$2
shift 2
includes=
for dir in "$@"; do
    includes="$includes -isystem $dir"
done
cd "$root" || exit 1
# Headers the build makes: the moc output a source includes (empty: syntax
# needs none).
extra=$(mktemp -d)
trap 'rm -rf "$extra"' EXIT
for moc in $(grep -rhoE '#include "[A-Za-z0-9_]+\.moc"' app base data store toolkit sheet printing screens resources | sed 's/.*"\(.*\)"/\1/'); do
    : > "$extra/$moc"
done
includes="$includes -isystem $extra"
# The platform files of the other systems are left out, as the Windows build does.
files=$(find app base data store toolkit sheet printing screens resources -name '*.cpp' | grep -Ev '(Linux|Posix|Unix)\.cpp$' | sort)
count=0
failed=
for file in $files; do
    count=$((count + 1))
    # shellcheck disable=SC2086 # the include options are words of their own
    # Definitions the build gives (the version, the printing module's folder) are given their shape here.
    if ! "$cxx" -std=c++20 -fsyntax-only -DUNICODE -D_UNICODE -DTM_VERSION=\"0\" -DTM_PRINT_MODULE_DIR=\".\" \
        -I. $includes "$file"; then
        failed="$failed $file"
    fi
done
if [ -n "$failed" ]; then
    echo "Not compilable for Windows:$failed"
    exit 1
fi
echo "$count sources compile for Windows (syntax only)"
