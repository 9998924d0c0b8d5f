#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the directory-size collector against the floor (floor-walk -s: a bare
# parallel walk that adds up the sizes, at the same thread count), du, gdu
# and ncdu, side by side, on the benchmark tree of bench/collector, on one
# five times larger and on /usr, with all cores and restricted to two, warm
# and (when the caches can be dropped) cold; then what the analysis keeps for
# drilling down (baum.sh). Each set prints the load average it ran under.
#   bench/analysis/run.sh [TREEDIR]     (default /tmp/dustbane-tree; the
#                                         larger tree goes to TREEDIR-x5)
# DIRSIZES_BENCH names the driver (default: build/bin/dirsizes-bench), the
# floor walker is floor-walk beside it; RUNS the number of timed runs per
# command (default 7), COLD_RUNS the cold ones (default 3, 0: none); PIN_CORES
# the two cores of the restricted runs (default 0,1; on a shared machine name
# two idle ones); SYSTEM_TREE the live tree timed besides (default /usr, ""
# for none; its sizes are not checked, it may change while the script runs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
tree="${1:-/tmp/dustbane-tree}"
bench_driver DIRSIZES_BENCH dirsizes-bench
floor="$(dirname "$bench")/floor-walk"
[ -x "$floor" ] || { echo "run.sh: $floor not built (cmake --build build --target floor-walk)" >&2; exit 1; }
bench_need gdu:gdu ncdu:ncdu taskset:util-linux
python3 "$repo/bench/collector/maketree.py" "$tree"
python3 "$repo/bench/collector/maketree.py" "$tree-x5" 5
python3 - "$bench" "$tree" "$tree-x5" "${RUNS:-7}" "${PIN_CORES:-0,1}" "$floor" "${COLD_RUNS:-3}" \
  "${SYSTEM_TREE-/usr}" <<'PY'
import collections, os, random, statistics, subprocess, sys, time

bench, small, large, runs, pin_cores = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
floor, cold_runs, system = sys.argv[6], int(sys.argv[7]), sys.argv[8]

def version(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    return (r.stdout or r.stderr).strip().splitlines()[0]

print("du:   ", version(["du", "--version"]))
print("gdu:  ", version(["gdu", "--version"]).replace("Version:", "").strip())
print("ncdu: ", version(["ncdu", "-v"]))
cores = len(os.sched_getaffinity(0))
print("cores: %d, runs per command: %d warm, %d cold" % (cores, runs, cold_runs))
print("load average at start: %.1f %.1f %.1f" % os.getloadavg())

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
        "floor -s": pre + [floor, "-j", str(2 if pin else cores), "-s", tree],
        "du -x -b -d1": pre + ["du", "-x", "-b", "-d1", tree],
        "gdu -n -p": pre + ["gdu", "-n", "-p", tree],
        # Its export to standard output (discarded), never to a named /dev/null.
        "ncdu -0 -x": pre + ["ncdu", "-0", "-x", "-o", "-", tree],
    }

cpu = {}  # command line -> CPU seconds (user + system) of each run

def run(cmd):
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, use = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise subprocess.CalledProcessError(p.returncode, cmd)
    cpu.setdefault(tuple(cmd), []).append(use.ru_utime + use.ru_stime)
    return time.perf_counter() - t

def drop():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")

if cold_runs > 0:
    try:
        drop()
    except OSError as e:
        print("cold caches: skipped (cannot drop the caches: %s)" % e.strerror)
        cold_runs = 0

def measure(tree, pin, cold):
    """Medians of interleaved runs in a new order each round, so that drift hits every command alike; warm after one run
    of each, cold with every cache dropped before each run."""
    cmds = commands(tree, pin)
    if not cold:
        for cmd in cmds.values():
            run(cmd)
    times = {name: [] for name in cmds}
    for _ in range(cold_runs if cold else runs):
        # A new order each round: in a fixed order the command that always ran
        # right after gdu came out some 3 % slower than in a shuffled one.
        order = list(cmds.items())
        random.shuffle(order)
        for name, cmd in order:
            if cold:
                drop()
            times[name].append(run(cmd))
    return ({name: statistics.median(t) for name, t in times.items()}, os.getloadavg()[0],
            {name: statistics.median(cpu[tuple(cmd)][-len(times[name]):]) for name, cmd in cmds.items()})

trees = [small, large] + ([system] if system and os.path.isdir(system) else [])
verify(small)
verify(large)
results, cpu_results = {}, {}
for cold in (False, True):
    if cold and cold_runs == 0:
        continue
    for pin in (False, True):
        for tree in trees:
            med, load, cpus = measure(tree, pin, cold)
            results[(tree, pin, cold)] = med
            cpu_results[(tree, pin, cold)] = cpus
            label = "2 cores (taskset -c %s)" % pin_cores if pin else "all %d cores" % cores
            print("%s, %s, %s, load %.1f:" % (tree, label, "cold" if cold else "warm", load))
            for name, t in med.items():
                print("  %-14s median %8.1f ms, CPU %8.1f ms" % (name, t * 1000, cpus[name] * 1000))

verdicts = []
def goal(label, value, limit):
    ok = value <= limit
    verdicts.append((label, value, limit, ok))
    print("  %-64s %.2f  (goal <= %.2f) %s" % (label, value, limit, "ok" if ok else "MISSED"))

print("ratios (goal):")
for tree in trees:
    name = os.path.basename(tree.rstrip("/")) or tree
    a, b = results[(tree, False, False)], results[(tree, True, False)]
    goal("%s: dirsizes / floor, all %d cores, warm" % (name, cores), a["dirsizes"] / a["floor -s"], 1.10)
    goal("%s: dirsizes / floor, 2 cores, warm" % name, b["dirsizes"] / b["floor -s"], 1.00)
    goal("%s: dirsizes / gdu -n -p, 2 cores, warm" % name, b["dirsizes"] / b["gdu -n -p"], 0.40)
    goal("%s: dirsizes / gdu -n -p, all cores, warm" % name, a["dirsizes"] / a["gdu -n -p"], 0.80)
    goal("%s: dirsizes / du -x -b -d1, 2 cores, warm" % name, b["dirsizes"] / b["du -x -b -d1"], 0.60)
    goal("%s: dirsizes+tree / dirsizes, all cores, warm" % name, a["dirsizes+tree"] / a["dirsizes"], 1.05)
    goal("%s: dirsizes+tree / dirsizes, 2 cores, warm" % name, b["dirsizes+tree"] / b["dirsizes"], 1.05)
    goal("%s: dirsizes+tree / gdu -n -p, 2 cores, warm" % name, b["dirsizes+tree"] / b["gdu -n -p"], 0.40)
    goal("%s: dirsizes+tree / du -x -b -d1, 2 cores, warm" % name, b["dirsizes+tree"] / b["du -x -b -d1"], 0.45)
    # Against a one-thread peer on two cores the time is at best half the CPU time spent.
    c = cpu_results[(tree, True, False)]
    print("    %s 2 cores, CPU time: dirsizes+tree / du %.2f, / gdu %.2f; half of it against du's time %.2f" % (
        name, c["dirsizes+tree"] / c["du -x -b -d1"], c["dirsizes+tree"] / c["gdu -n -p"],
        c["dirsizes+tree"] / 2 / b["du -x -b -d1"]))
    print("    %s all cores: dirsizes / du %.2f, dirsizes / ncdu %.2f" % (
        name, a["dirsizes"] / a["du -x -b -d1"], a["dirsizes"] / a["ncdu -0 -x"]))
    for pin in (False, True):
        c = results.get((tree, pin, True))
        if c:
            print("    %s cold, %s: dirsizes / floor %.2f, dirsizes / gdu %.2f, dirsizes / du %.2f" % (
                name, "2 cores" if pin else "all cores", c["dirsizes"] / c["floor -s"], c["dirsizes"] / c["gdu -n -p"],
                c["dirsizes"] / c["du -x -b -d1"]))
for pin in (False, True):
    s, l = results[(small, pin, False)]["dirsizes"], results[(large, pin, False)]["dirsizes"]
    goal("growth with 5 x the entries, %s, dirsizes (x)" % ("2 cores" if pin else "all cores"), l / s, 5.0)
    print("    du grows %.2f x" % (results[(large, pin, False)]["du -x -b -d1"] / results[(small, pin, False)]["du -x -b -d1"]))
print("goals: %d of %d met" % (sum(v[3] for v in verdicts), len(verdicts)))
for label, value, limit, ok in verdicts:
    if not ok:
        print("  missed: %s %.2f (goal <= %.2f, by %.0f %%)" % (label, value, limit, 100 * (value / limit - 1)))
print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
PY
# What is kept for drilling down, and its memory against ncdu's tree.
bash "$here/baum.sh" "$tree"
