#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the file viewer's paging on 500 MB text files with lines of 80
# characters, 64 KB and 2 MB (made once in DIR, default /tmp/dustbane-viewer).
#   bench/viewer/run.sh [DIR]
# VIEWER_BENCH names the driver (default: build/bin/viewer-bench), STEPS the
# steps of each kind (default 40). Goal: every step at most 10 ms.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
dir="${1:-/tmp/dustbane-viewer}"
bench_driver VIEWER_BENCH viewer-bench
mkdir -p "$dir"
groesse=$((500 * 1024 * 1024))
python3 - "$dir" "$groesse" <<'PY'
import os, sys
d, size = sys.argv[1], int(sys.argv[2])
for name, width in (("zeilen-80.txt", 80), ("zeilen-64k.txt", 64 * 1024), ("zeilen-2m.txt", 2 * 1024 * 1024)):
    path = os.path.join(d, name)
    if os.path.exists(path) and os.path.getsize(path) == size:
        continue
    # Printable ASCII that changes along the line, so every column differs.
    alphabet = bytes(range(0x21, 0x7F))
    line = bytes(alphabet[i % len(alphabet)] for i in range(width - 1)) + b"\n"
    block = line * max(1, (8 << 20) // len(line))
    with open(path + ".neu", "wb") as f:
        left = size
        while left > 0:
            part = block[:left]
            f.write(part)
            left -= len(part)
    os.replace(path + ".neu", path)
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in zeilen-80.txt zeilen-64k.txt zeilen-2m.txt; do
  echo "== $name (500 MB)"
  "$bench" "$dir/$name" "${STEPS:-40}"
done
echo "goal: every step at most 10 ms, whatever the line length"
