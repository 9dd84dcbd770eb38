#!/usr/bin/env python3
"""Where two processes' resident memory differs, from /proc/PID/smaps: the
resident kB of each mapping, summed by what backs it (a library or file by
its name, the heap, anonymous memory, stacks), the largest differences
first. Used by idle_split.sh to see where the program's idle memory goes
beyond the bare window with a playbin.
  memory_split.py PID PID_BASE [ROWS]"""
import collections
import os
import sys


def resident(pid):
    by = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                path = fields[5] if len(fields) >= 6 else "[anonymous]"
                name = os.path.basename(path) if path.startswith("/") else path
                if name.startswith("[stack"):
                    name = "[stacks]"
            elif fields[0] == "Rss:":
                by[name] += int(fields[1])
    return by


def main():
    pid, base = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    a, b = resident(pid), resident(base)
    names = set(a) | set(b)
    diff = sorted(names, key=lambda n: a[n] - b[n], reverse=True)
    print(f"  {'resident kB':<40} {'program':>9} {'base':>9} {'diff':>9}")
    print(f"  {'total':<40} {sum(a.values()):>9} {sum(b.values()):>9} "
          f"{sum(a.values()) - sum(b.values()):>9}")
    shown = [n for n in diff if a[n] != b[n]][:rows]
    for n in shown:
        print(f"  {n[:40]:<40} {a[n]:>9} {b[n]:>9} {a[n] - b[n]:>9}")


if __name__ == "__main__":
    main()
