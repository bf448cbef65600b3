#!/bin/bash
# Measures how two builds of the program behave on a USB stick that stalls,
# answers late or answers slowly, and on a full one: the instrument is
# tests/tools/stallfs_rw.py (a FUSE file system over a folder, with control
# files), the driver tests/tools/stall_trials.py (the real program under Xvfb,
# pressed with xdotool, watched through the accessibility bus and the X server).
#
# Not part of the test suite: it needs root, /dev/fuse and a few minutes
# (the slow-read trial alone takes up to 90 s on a build that waits per step).
#
# Usage (as root, from the repository root):
#   scripts/stall_trials.sh OLD_PROGRAM NEW_PROGRAM [TRIAL...]
#   scripts/stall_trials.sh build/test/app/tapping-setup      # one build only
# TRIAL names: a-inplace a-rename b-read b-save c d-full d-hang d-tmpfs e (all by default).
#   a-*     a save whose write is answered 20 s late, then an edit and a second
#           save: is the second save undone when the late answer comes?
#           (in place: the data file has a second link; rename: it has not)
#   b-*     a read / a save that never answers: how long the window is silent,
#           when the progress box shows, which message comes
#   c       a 3.7 MB file on a stick that answers every read 3 s late
#   d-*     the hole map's PDF into a full folder (ENOSPC from the instrument,
#           or a tiny full tmpfs) / a stalled one
#   e       ending the program while a save stalls: 中止 (or the message after
#           the limit), then 終　　了, then SIGTERM if it still runs; what is
#           left on the stick, and whether the next save clears it
# Prints one "RESULT {json}" line per trial and program, then a table.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "stall_trials.sh mounts a FUSE file system: run it as root" >&2
    exit 1
fi
[ $# -ge 1 ] || { sed -n '2,24p' "$0"; exit 1; }
. "$here/scripts/packages.sh"
ensure_packages $TEST_PACKAGES

programs=()
while [ $# -gt 0 ] && [ -x "$1" ]; do
    programs+=("$(realpath "$1")")
    shift
done
work=$(mktemp -d /tmp/stall-trials.XXXXXX)
results="$work/results.txt"
for program in "${programs[@]}"; do
    label=$(basename "$(dirname "$(dirname "$(dirname "$program")")")")
    [ "${#programs[@]}" -eq 2 ] && { [ "$program" = "${programs[0]}" ] && label=before || label=after; }
    /usr/bin/python3 "$here/tests/tools/stall_trials.py" "$label" "$program" "$here/examples/sample.csv" \
        "$work/$label" "$@" | tee -a "$results"
done
/usr/bin/python3 - "$results" <<'EOF'
import json, sys
rows = [json.loads(l[7:]) for l in open(sys.argv[1]) if l.startswith('RESULT ')]
for r in rows:
    print(f"{r['trial']:22} {r['program']:8} " + json.dumps({k: v for k, v in r.items() if k not in ('trial', 'program')}, ensure_ascii=False))
EOF
echo "work folder (logs of the instrument): $work"
