#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the directory-size collector against du, gdu and ncdu, warm and side
# by side, on the benchmark tree of bench/collector and on one five times
# larger, with all cores and restricted to two; then what the analysis keeps
# for drilling down (baum.sh).
#   bench/analysis/run.sh [TREEDIR]     (default /tmp/dustbane-tree; the
#                                         larger tree goes to TREEDIR-x5)
# DIRSIZES_BENCH names the driver (default: build/bin/dirsizes-bench);
# RUNS the number of timed runs per command (default 7); PIN_CORES the two
# cores of the restricted runs (default 0,1; on a shared machine name two idle ones).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
tree="${1:-/tmp/dustbane-tree}"
bench_driver DIRSIZES_BENCH dirsizes-bench
bench_need gdu:gdu ncdu:ncdu
python3 "$repo/bench/collector/maketree.py" "$tree"
python3 "$repo/bench/collector/maketree.py" "$tree-x5" 5
python3 - "$bench" "$tree" "$tree-x5" "${RUNS:-7}" "${PIN_CORES:-0,1}" <<'PY'
import collections, os, statistics, subprocess, sys, time

bench, small, large, runs, pin_cores = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]

def version(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    return (r.stdout or r.stderr).strip().splitlines()[0]

print("du:   ", version(["du", "--version"]))
print("gdu:  ", version(["gdu", "--version"]).replace("Version:", "").strip())
print("ncdu: ", version(["ncdu", "-v"]))
cores = len(os.sched_getaffinity(0))
print("cores: %d, runs per command: %d" % (cores, runs))

def independent(tree):
    # find -xdev ! -type d, each inode once within one immediate subdirectory.
    out = subprocess.run(["find", tree, "-xdev", "-mindepth", "1", "!", "-type", "d", "-printf", r"%D %i %s %P\0"],
                         capture_output=True, check=True).stdout
    seen, sums = set(), collections.Counter()
    for rec in out.split(b"\0"):
        if not rec:
            continue
        dev, ino, size, rel = rec.split(b" ", 3)
        if b"/" not in rel:
            continue  # a file of the analysed directory itself
        top = rel.split(b"/", 1)[0]
        if (top, dev, ino) not in seen:
            seen.add((top, dev, ino))
            sums[top] += int(size)
    for e in os.scandir(tree):
        if e.is_dir(follow_symlinks=False):
            sums.setdefault(os.fsencode(e.name), 0)
    return {os.fsencode(tree) + b"/" + k: v for k, v in sums.items()}

def verify(tree):
    theirs = independent(tree)
    # Also with descriptors scarce: 20 open files on one core.
    for label, pre in (("", []), (", ulimit -n 20 on one core", ["bash", "-c", 'ulimit -n 20 && exec "$@"', "-",
                                                                   "taskset", "-c", pin_cores.split(",")[0]])):
        out = subprocess.run(pre + [bench, "--records", tree], capture_output=True, check=True, timeout=600).stdout
        ours = {}
        for line in out.split(b"\n"):
            if b"\t" in line:
                path, size = line.rsplit(b"\t", 1)
                ours[path] = int(size)
        ok = ours == theirs
        print("%s%s: %d subdirectories, %d bytes, every size equals the independent sum: %s"
              % (tree, label, len(ours), sum(ours.values()), "yes" if ok else "NO"))
        if not ok:
            for k in sorted(set(ours) | set(theirs)):
                if ours.get(k) != theirs.get(k):
                    print("   ", k, ours.get(k), theirs.get(k))
            sys.exit(1)

def commands(tree, pin):
    pre = ["taskset", "-c", pin_cores] if pin else []
    return {
        "dirsizes": pre + [bench, tree],
        # The program's first walk: the tree and the largest files kept.
        "dirsizes+tree": pre + ["env", "DIRSIZES_BAUM=1", bench, tree],
        "du -x -b -d1": pre + ["du", "-x", "-b", "-d1", tree],
        "gdu -n -p": pre + ["gdu", "-n", "-p", tree],
        "ncdu -0 -x": pre + ["ncdu", "-0", "-x", "-o", "/dev/null", tree],
    }

def run(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

def measure(tree, pin):
    cmds = commands(tree, pin)
    for cmd in cmds.values():          # warm the caches
        run(cmd)
    times = {name: [] for name in cmds}
    for _ in range(runs):               # interleaved, so drift hits every command alike
        for name, cmd in cmds.items():
            times[name].append(run(cmd))
    return {name: statistics.median(t) for name, t in times.items()}

verify(small)
verify(large)
results = {}
for pin in (False, True):
    for tree in (small, large):
        med = measure(tree, pin)
        results[(tree, pin)] = med
        label = "2 cores (taskset -c %s)" % pin_cores if pin else "all %d cores" % cores
        print("%s, %s:" % (os.path.basename(tree), label))
        for name, t in med.items():
            print("  %-14s median %8.1f ms" % (name, t * 1000))
print("ratios (goal):")
for tree in (small, large):
    a, b = results[(tree, False)], results[(tree, True)]
    print("  %-22s all cores: dirsizes / gdu  %.2f  (<= 0.80)   dirsizes / du %.2f   dirsizes / ncdu %.2f"
          % (os.path.basename(tree), a["dirsizes"] / a["gdu -n -p"], a["dirsizes"] / a["du -x -b -d1"],
             a["dirsizes"] / a["ncdu -0 -x"]))
    print("  %-22s 2 cores:   dirsizes / du   %.2f  (<= 0.60)   dirsizes / gdu %.2f"
          % ("", b["dirsizes"] / b["du -x -b -d1"], b["dirsizes"] / b["gdu -n -p"]))
print("the first walk keeping the tree and the largest files (dirsizes+tree) (goal):")
for tree in (small, large):
    a, b = results[(tree, False)], results[(tree, True)]
    print("  %-22s against the walk without: all cores %.3f, 2 cores %.3f  (<= 1.05)"
          % (os.path.basename(tree), a["dirsizes+tree"] / a["dirsizes"], b["dirsizes+tree"] / b["dirsizes"]))
    print("  %-22s 2 cores: / gdu -n -p %.2f  (<= 0.40)   / du -x -b -d1 %.2f  (<= 0.45)"
          % ("", b["dirsizes+tree"] / b["gdu -n -p"], b["dirsizes+tree"] / b["du -x -b -d1"]))
for pin in (False, True):
    s, l = results[(small, pin)]["dirsizes"], results[(large, pin)]["dirsizes"]
    print("  growth with 5 x the entries, %s: dirsizes %.2f x (<= 5.0), du %.2f x"
          % ("2 cores" if pin else "all cores", l / s,
             results[(large, pin)]["du -x -b -d1"] / results[(small, pin)]["du -x -b -d1"]))
PY
# What is kept for drilling down, and its memory against ncdu's tree.
bash "$here/baum.sh" "$tree"
