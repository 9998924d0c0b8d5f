#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the program's search run against the bare collector driver and find
# on the collector benchmark's tree, warm, and "Dateien mit Länge 0" on a
# system directory full of package files (SYSTREE, default /usr). Each search
# runs with the files of installed packages protected and unprotected; the
# package index is timed on its own.
#   bench/search/run.sh [TREEDIR]      (default /tmp/dustbane-tree)
# BIN names the directory of search-bench and collector-bench (default:
# build/bin); RUNS the number of timed runs per command (default 9); SHAPE=real
# takes the real-shaped tree of bench/collector/maketree.py. At the end each
# category behind the classic ones is timed against "Sicherungsdateien" on the
# same tree (search run, packages protected; goal <= 1.1), and so is
# "Dateien mit Länge 0", the classic category that needs every file's status
# (ONECORE=1: these on one core).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
tree="${1:-/tmp/dustbane-tree}"
bin="${BIN:-$repo/build/bin}"
for p in search-bench collector-bench; do
  [ -x "$bin/$p" ] || { echo "run.sh: $bin/$p not built" >&2; exit 1; }
done
python3 "$repo/bench/collector/maketree.py" ${SHAPE:+--shape="$SHAPE"} "$tree"
# The small tree: 2,000 files in 100 directories, a fifth of them backups,
# where the package index once cost ten times the search.
small="${SMALLTREE:-/tmp/dustbane-small}"
if [ ! -f "$small/.dustbane-small" ]; then
  rm -rf "$small" && mkdir -p "$small"
  for d in $(seq 1 100); do
    mkdir "$small/d$d"
    for f in $(seq 1 20); do
      if [ $((f % 5)) = 0 ]; then : >"$small/d$d/f$f.BAK"; else echo x >"$small/d$d/f$f.txt"; fi
    done
  done
  : >"$small/.dustbane-small"
fi
exec python3 - "$bin" "$tree" "${RUNS:-9}" "${SYSTREE:-/usr}" "$small" <<'PY'
import os, re, statistics, subprocess, sys, time

bin, tree, runs, systree, small = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
# (name, category, own extensions, criterion, find selection, head, tree).
# Every command keeps as many records as the search run (its array holds 32767).
cases = [
    ("own extension XYZ (0 hits, full walk)", "5", "XYZ", "*.XYZ",
     ["-type", "f", "-iname", "*.XYZ"], None, tree),
    ("Sicherungsdateien (every backup file)", "0", "", "*.SIK; *.BAK; *.OLD",
     ["-type", "f", "(", "-iname", "*.SIK", "-o", "-iname", "*.BAK", "-o", "-iname", "*.OLD", ")"], None, tree),
    ("Sicherungsdateien on the small tree (2,000 files)", "0", "", "*.SIK; *.BAK; *.OLD",
     ["-type", "f", "(", "-iname", "*.SIK", "-o", "-iname", "*.BAK", "-o", "-iname", "*.OLD", ")"], None, small),
    ("Dateien mit Länge 0 on %s (package files)" % systree, "4", "", "*",
     ["(", "-type", "f", "-o", "-type", "l", ")", "-empty"], None, systree),
]

def wall(cmd, head=None):
    t = time.perf_counter()
    if head is None:
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    else:  # find stops once head has its lines
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        subprocess.run(["head", "-n", str(head)], stdin=p.stdout, stdout=subprocess.DEVNULL, check=True)
        p.stdout.close()
        p.wait()
    return time.perf_counter() - t

print("cores: %d, runs per command: %d, load average %.1f %.1f %.1f" % ((os.cpu_count(), runs) + os.getloadavg()))
for name, cat, own, crit, sel, head, where in cases:
    out = subprocess.run([os.path.join(bin, "search-bench"), where, cat, own, str(runs)], env=env,
                         capture_output=True, text=True, check=True).stdout
    search_ms = float(re.search(r"search-run-ms ([0-9.]+)", out).group(1))
    # The list's capacity, or the records find stops at.
    collector = [os.path.join(bin, "collector-bench"), where, crit, str(head or 32767)]
    find = ["find", where, "-xdev"] + sel
    wall(collector); wall(find, head)  # warm
    tc, tf = [], []
    for _ in range(runs):
        tc.append(wall(collector))
        tf.append(wall(find, head))
    c_ms = statistics.median(tc) * 1000
    f_ms = statistics.median(tf) * 1000
    print("%s (load %.1f)" % (name, os.getloadavg()[0]))
    for line in out.splitlines():
        if not line.startswith("search-run-ms"):
            print("  " + line)
    print("  collector-bench (process, capacity %5s) median %8.1f ms" % (collector[-1], c_ms))
    print("  find (same selection)                     median %8.1f ms" % f_ms)
    print("  ratio search run / collector-bench  %.2f  (goal <= 1.20)" % (search_ms / c_ms))
    print("  ratio search run / find             %.2f" % (search_ms / f_ms))

# The categories behind the classic ones, each against the backup category on
# the same tree, in alternating order so that neither gains from the other's
# warm caches.
# ONECORE=1 runs these on one core (taskset -c 0), where every status call shows.
onecore = ["taskset", "-c", "0"] if os.environ.get("ONECORE") == "1" else []
def search_ms(cat, zahl=""):
    out = subprocess.run(onecore + [os.path.join(bin, "search-bench"), tree, cat, zahl, str(runs)], env=env,
                         capture_output=True, text=True, check=True).stdout
    hits = re.search(r": ([0-9]+) records", out).group(1)
    return float(re.search(r"search-run-ms ([0-9.]+)", out).group(1)), hits

# A category that keeps more records than the backups pays for each of them
# (the record, the package check, the row): the lines with few records show
# what its selection costs, those with a full list what a full list costs.
newcats = [("4", "", "Dateien mit Länge 0 (classic, every file's status)"),
           ("7", "", "Große Dateien (100 MB)"), ("7", "1", "Große Dateien (1 MB)"),
           ("8", "", "Alte Dateien (365 Tage)"), ("8", "36500", "Alte Dateien (36500 Tage: no hits)"),
           ("9", "", "Zwischenspeicher (the tree as the cache)"),
           ("10", "", "Defekte Verknüpfungen"), ("11", "", "Leere Verzeichnisse")]
print("Categories against Sicherungsdateien on %s%s (load %.1f)"
      % (tree, ", one core" if onecore else "", os.getloadavg()[0]))
for cat, zahl, name in newcats:
    a, ha = search_ms(cat, zahl)
    b, hb = search_ms("0")
    a2, _ = search_ms(cat, zahl)
    b = min(b, search_ms("0")[0])
    a = min(a, a2)
    print("  %-52s %8.1f ms (%s records) / backups %8.1f ms (%s records)  ratio %.2f  (goal <= 1.10)"
          % (name, a, ha, b, hb, a / b))
PY
