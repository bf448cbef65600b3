#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format writes it
# (tables kept readable stand between "// clang-format off" and "on").
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '\.inc$')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/clang-format-check.$$; then
    grep -E '^[^ ].*: (error|warning)' /tmp/clang-format-check.$$ | cut -d: -f1 | sort -u |
        sed 's/^/not formatted: /' >&2
    rm -f /tmp/clang-format-check.$$
    echo "Format them with: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
    exit 1
fi
rm -f /tmp/clang-format-check.$$
echo "${#files[@]} C++ files formatted as .clang-format says"
