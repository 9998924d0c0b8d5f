#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Dateien mit Länge 0" on a drive (default "/"), with the files of installed
# packages protected and without, through the program's own search run (also
# as the program's first search, while its index is still being read); then
# every listed path is put to dpkg -S. With the protection on, dpkg names none
# of them. Reads only: nothing is deleted.
#   bench/search/paketdateien.sh [DRIVE]
# BIN names the directory of search-bench (default: build/bin).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
drive="${1:-/}"
bin="${BIN:-$repo/build/bin}"
[ -x "$bin/search-bench" ] || { echo "paketdateien.sh: $bin/search-bench not built" >&2; exit 1; }
command -v dpkg >/dev/null || { echo "paketdateien.sh: no dpkg on this machine" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
SEARCH_BENCH_LIST="$work/liste" QT_QPA_PLATFORM=offscreen "$bin/search-bench" "$drive" 4 "" 1 2>/dev/null |
  sed -n '/search run\|package index/p'
exec python3 - "$work/liste" "$work/liste.ohne" "$work/liste.erste" <<'PY'
import os, subprocess, sys

def lines(path):
    with open(path, "rb") as f:
        return [l for l in f.read().split(b"\n") if l]

def named_by_dpkg(paths):
    """The paths dpkg -S names (owner or diversion), asked in batches."""
    named = set()
    # dpkg -S takes a path with *, ? or [ as a pattern: those are compared
    # against its lists word for word instead.
    literal = [p for p in paths if not any(c in p for c in b"*?[\\")]
    pattern = [p for p in paths if p not in set(literal)]
    for i in range(0, len(literal), 500):
        out = subprocess.run(["dpkg", "-S"] + [os.fsdecode(p) for p in literal[i:i + 500]],
                             capture_output=True).stdout
        for line in out.split(b"\n"):
            if line.startswith(b"diversion by "):
                named.add(line.split(b": ", 1)[1])
            elif b": /" in line:
                named.add(line.split(b": ", 1)[1])
    if pattern:
        listed = set()
        info = "/var/lib/dpkg/info"
        for name in os.listdir(info):
            if name.endswith(".list"):
                listed.update(lines(os.path.join(info, name)))
        named.update(p for p in pattern if p in listed)
    return named & set(paths)

schutz, ohne, erste = lines(sys.argv[1]), lines(sys.argv[2]), lines(sys.argv[3])
a, b, e = named_by_dpkg(schutz), named_by_dpkg(ohne), named_by_dpkg(erste)
print("listed, packages protected:   %6d files, of them named by dpkg -S: %d" % (len(schutz), len(a)))
print("listed, unprotected:          %6d files, of them named by dpkg -S: %d" % (len(ohne), len(b)))
print("listed, first search (index being read): %6d files, of them named by dpkg -S: %d" % (len(erste), len(e)))
print("left out by the protection:   %6d files" % (len(ohne) - len(schutz)))
if sorted(erste) != sorted(schutz):
    print("  THE FIRST SEARCH LISTED OTHER FILES THAN A LATER ONE")
for p in sorted(a | e)[:20]:
    print("  NAMED BY DPKG: " + os.fsdecode(p))
sys.exit(1 if a or e or sorted(erste) != sorted(schutz) else 0)
PY
