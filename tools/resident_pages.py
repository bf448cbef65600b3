#!/usr/bin/python3
"""Which pages of a start-up probe's own program file are in memory at its
first paint, by section: shows what the start touches, and how well the
functions it runs lie together (app/startup-order.txt).

Usage (root, under an X server):
    tools/resident_pages.py build/perf/benchmarks/startup_probe examples/sample.csv
The probe holds for a few seconds after it reports (PROBE_HOLD), while this
reads its page tables."""
import collections
import os
import struct
import subprocess
import sys
import time

PAGE = 4096


def sections(program):
    """(name, file offset, size) of each allocated section."""
    out = subprocess.run(["readelf", "-SW", program], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        if "]" not in line or "[Nr]" in line:
            continue
        fields = line.split("]", 1)[1].split()
        if len(fields) > 4 and fields[0].startswith("."):
            found.append((fields[0], int(fields[3], 16), int(fields[4], 16)))
    return found


def resident_offsets(command):
    """File offsets of the program's pages present in the probe's memory."""
    program = os.path.realpath(command[0])
    probe = subprocess.Popen(command, env=dict(os.environ, PROBE_HOLD="1"), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    try:
        probe.stdout.readline()  # reported: the first paint is over
        time.sleep(0.3)
        offsets = []
        with open(f"/proc/{probe.pid}/maps") as maps, open(f"/proc/{probe.pid}/pagemap", "rb") as pagemap:
            for line in maps:
                fields = line.split()
                if len(fields) < 6 or os.path.realpath(fields[5]) != program:
                    continue
                low, high = (int(x, 16) for x in fields[0].split("-"))
                for address in range(low, high, PAGE):
                    pagemap.seek(address // PAGE * 8)
                    if struct.unpack("Q", pagemap.read(8))[0] >> 63:  # bit 63: present
                        offsets.append(int(fields[2], 16) + address - low)
        return offsets
    finally:
        probe.kill()
        probe.wait()


def runs(pages):
    """Consecutive page numbers as [first, last] pairs."""
    found = []
    for page in sorted(pages):
        if found and found[-1][1] == page - 1:
            found[-1][1] = page
        else:
            found.append([page, page])
    return found


def main():
    command = sys.argv[1:]
    offsets = resident_offsets(command)
    table = sections(command[0])
    by_section = collections.defaultdict(list)
    for offset in offsets:
        name = next((n for n, start, size in table if start // PAGE <= offset // PAGE < (start + size + PAGE - 1) // PAGE), "other")
        by_section[name].append(offset)
    print(f"{len(offsets) * 4} KiB of {os.path.basename(command[0])} in memory at the first paint")
    for name, start, size in table:
        if name in by_section:
            pages = [o // PAGE - start // PAGE for o in by_section[name]]
            print(f"  {name:<20} {len(pages) * 4:6} KiB of {size // 1024:6} KiB  pages {runs(pages)}")


main()
