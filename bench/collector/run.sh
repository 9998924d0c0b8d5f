#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the collector against the floor (a bare parallel walk with the same
# selection and thread count), find and fd on three trees: the plain benchmark
# tree, the real-shaped one (big directories, deep chains, links) and /usr.
# Warm on all cores and on two (taskset -c 0,1), and cold when the caches can
# be dropped; every set of runs is interleaved and prints the load average it
# ran under. Prints the ratios of the goals and whether each is met.
#   bench/collector/run.sh [TREEDIR [REALDIR]]
#       (default /tmp/dustbane-tree and /tmp/dustbane-real)
# COLLECTOR_BENCH names the driver (default: build/bin/collector-bench), the
# floor walker is floor-walk beside it; RUNS the number of warm runs per
# command (default 9), COLD_RUNS the number of cold runs (default 3),
# TWO_CORES the two cores of the 2-core case (default 0,1; the script shows
# how busy they were with other work), THREADS the thread counts of the floor
# comparison (default "1 2 4 8" and all cores), SYSTEM_TREE the live tree
# timed besides (default /usr, "" for none).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
tree="${1:-/tmp/dustbane-tree}"
real="${2:-/tmp/dustbane-real}"
bench_driver COLLECTOR_BENCH collector-bench
floor="$(dirname "$bench")/floor-walk"
[ -x "$floor" ] || { echo "run.sh: $floor not built (cmake --build build --target floor-walk)" >&2; exit 1; }

# Peer tools: fd (Debian's fd-find names it fdfind) and taskset (util-linux).
bench_need fdfind:fd-find taskset:util-linux

python3 "$here/maketree.py" "$tree"
python3 "$here/maketree.py" --shape=real "$real"
exec python3 - "$bench" "$floor" "$tree" "$real" "${RUNS:-9}" "${COLD_RUNS:-3}" "${TWO_CORES:-0,1}" "${THREADS:-}" \
  "${SYSTEM_TREE-/usr}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

bench, floor, plain, real, runs, cold_runs, pair, threads, system = sys.argv[1:10]
runs, cold_runs = int(runs), int(cold_runs)
backup = "*.SIK; *.BAK; *.OLD"
fd = shutil.which("fdfind")
cores = len(os.sched_getaffinity(0))
two = ["taskset", "-c", pair] if shutil.which("taskset") and cores >= 2 else None
counts = [int(t) for t in threads.split()] if threads else sorted({1, 2, 4, 8, cores})
counts = [n for n in counts if n <= max(cores, 1)]

def busy():
    """Share of each core's time spent on anything (ours included) since the last call."""
    now = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            v = list(map(int, f[1:]))
            now[int(f[0][3:])] = (sum(v), v[3] + v[4])
    prev, busy.last = busy.last, now
    return {c: 1 - (now[c][1] - prev[c][1]) / max(1, now[c][0] - prev[c][0]) for c in now if c in prev}
busy.last = {}

def version(cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.strip().splitlines()[0]
    except Exception:
        return "missing"

def shape(root):
    dirs = files = links = hard = 0
    biggest = []
    for d, ds, fs in os.walk(root):
        dirs += 1
        biggest.append(len(ds) + len(fs))
        for name in fs + ds:
            st = os.lstat(os.path.join(d, name))
            if os.path.islink(os.path.join(d, name)):
                links += 1
            elif not os.path.isdir(os.path.join(d, name)):
                files += 1
                hard += st.st_nlink > 1
    biggest.sort(reverse=True)
    return "%d directories, %d files (%d with more than one link), %d symbolic links; biggest listings %s" % (
        dirs, files, hard, links, ", ".join(str(b) for b in biggest[:4]))

print("cores: %d (this process may use %d)" % (os.cpu_count(), cores))
print("peers: %s; %s; %s" % (version(["find", "--version"]), version(["fdfind", "--version"]) if fd else "fdfind missing",
                             version(["taskset", "--version"]) if two else "taskset missing"))
print("load average at start: %.1f %.1f %.1f" % os.getloadavg())

def run(cmd, env=None):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   env=dict(os.environ, **env) if env else None)
    return time.perf_counter() - t

def collector(root, pattern, n=None):
    """The collector with n readers (fixed), or its own choice."""
    return ([bench, root, pattern, "32767"], {"DUSTFILE_THREADS": str(n)} if n else None)

def fdcmd(root, jobs=None, empty=False):
    c = [fd] + (["-j%d" % jobs] if jobs else []) + ["--hidden", "--no-ignore", "--one-file-system"]
    if empty:
        return c + ["--type", "f", "--type", "e", "", root]
    return c + ["--type", "f", "--type", "l", "--ignore-case", r"(^|\.)(sik|bak|old)$", root]

def timed(todo, prefix, label, n=runs):
    """Medians of interleaved warm runs (after one run each to warm the caches)."""
    for cmd, env in todo.values():
        run(prefix + cmd, env)
    times = {name: [] for name in todo}
    for _ in range(n):
        for name, (cmd, env) in todo.items():
            times[name].append(run(prefix + cmd, env))
    med = {name: statistics.median(t) for name, t in times.items()}
    print("  %s, runs per command: %d, load %.1f" % (label, n, os.getloadavg()[0]))
    for name in todo:
        print("    %-26s median %7.1f ms" % (name, med[name] * 1000))
    return med

verdicts = []
def goal(label, value, limit):
    ok = value <= limit
    verdicts.append((label, value, limit, ok))
    print("  %-58s %.2f  (goal <= %.2f) %s" % (label, value, limit, "ok" if ok else "MISSED"))

def drop():
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")

can_drop = False
try:
    # COLD_RUNS=0: no cold set, and the caches of everything else on the machine stay.
    if cold_runs > 0:
        os.sync()
        drop()
        can_drop = True
except OSError as e:
    print("cold caches: skipped (cannot drop the caches: %s)" % e.strerror)

def cold(todo, prefix, label):
    times = {name: [] for name in todo}
    for _ in range(cold_runs):
        for name, (cmd, env) in todo.items():
            os.sync()
            drop()
            times[name].append(run(prefix + cmd, env))
    med = {name: statistics.median(t) for name, t in times.items()}
    print("  cold, %s, runs per command: %d (all caches dropped before each), load %.1f" % (label, cold_runs, os.getloadavg()[0]))
    for name in todo:
        print("    %-26s median %7.1f ms" % (name, med[name] * 1000))
    return med

trees = [("plain tree", plain), ("real tree", real)]
if system and os.path.isdir(system):
    trees.append(("system tree", system))
for tname, root in trees:
    print()
    print("== %s %s: %s" % (tname, root, shape(root)))
    # The records keep the listing order: the parallel walk's, path by path,
    # equal the sequential walk's. find keeps it too, except in listings of
    # more than 10,000 entries, which it sorts by inode number before it
    # reads their status: it is compared as a set.
    def records(env=None):
        out = subprocess.run([bench, "--records", root, backup, "32767"], capture_output=True, check=True,
                             env=dict(os.environ, **env) if env else None).stdout
        return [l.split(b"\t")[0] for l in out.split(b"\n") if b"\t" in l]
    ours, sequential = records(), records({"DUSTFILE_THREADS": "1"})
    find_sel = ["find", root, "-xdev", "(", "-type", "f", "-o", "-type", "l", ")", "(", "-iname", "*.SIK", "-o",
                "-iname", "*.BAK", "-o", "-iname", "*.OLD", ")"]
    theirs = subprocess.run(find_sel, capture_output=True, check=True).stdout.split(b"\n")[:-1]
    print("  records %d, in the sequential walk's order: %s; find %d, the same set: %s, the same order: %s" % (
        len(ours), "yes" if ours == sequential else "NO", len(theirs), "yes" if sorted(ours) == sorted(theirs) else "NO",
        "yes" if ours == theirs else "no"))
    fl = subprocess.run([floor, root, backup], capture_output=True, text=True, check=True).stdout.split()
    print("  floor-walk counts %s: %s" % (fl[1], "the same" if int(fl[1]) == len(ours) else "NOT THE SAME"))
    if fd:
        fdout = subprocess.run(fdcmd(root), capture_output=True, check=True).stdout.split(b"\n")[:-1]
        print("  fdfind finds %d, the same set: %s" % (len(fdout), "yes" if sorted(fdout) == sorted(ours) else "NO"))

    # Against the floor at each thread count: the same number of reader threads.
    todo = {}
    for n in counts:
        todo["collector backup, %d" % n] = collector(root, backup, n)
        todo["floor backup, %d" % n] = ([floor, "-j", str(n), root, backup], None)
    med = timed(todo, [], "warm, all %d cores, the collector's readers fixed" % cores)
    for n in counts:
        goal("%s: collector backup / floor, %d threads, warm" % (tname, n),
             med["collector backup, %d" % n] / med["floor backup, %d" % n], 1.10)

    todo = {"collector backup": collector(root, backup), "collector *": collector(root, "*"),
            "floor backup": ([floor, root, backup], None), "floor *": ([floor, root, "*"], None),
            "find -empty": (["find", root, "-xdev", "-type", "f", "-empty"], None),
            "find bare walk": (["find", root, "-xdev"], None)}
    if fd:
        todo["fdfind backup"] = (fdcmd(root), None)
        todo["fdfind empty"] = (fdcmd(root, empty=True), None)
    med = timed(todo, [], "warm, all %d cores, the collector's own reader count" % cores)
    goal("%s: collector * / find -type f -empty, %d cores, warm" % (tname, cores),
         med["collector *"] / med["find -empty"], 0.15)
    print("    collector backup / find bare walk %.2f; / fdfind backup %s; collector * / floor * %.2f" % (
        med["collector backup"] / med["find bare walk"],
        "%.2f" % (med["collector backup"] / med["fdfind backup"]) if fd else "-",
        med["collector *"] / med["floor *"]))
    if two:
        chosen = [int(c) for c in pair.split(",")]
        busy()
        todo = {"collector backup": collector(root, backup), "floor backup, 2": ([floor, "-j", "2", root, backup], None),
                "collector *": collector(root, "*"), "find -empty": (["find", root, "-xdev", "-type", "f", "-empty"], None)}
        if fd:
            todo["fdfind backup"] = (fdcmd(root), None)
        med = timed(todo, two, "warm, 2 cores (taskset -c %s)" % pair)
        during = busy()
        print("    cores %s busy during these runs (ours included): %s" %
              (pair, ", ".join("%d%%" % (100 * during.get(c, 0)) for c in chosen)))
        goal("%s: collector backup / floor 2 threads, warm, 2 cores" % tname,
             med["collector backup"] / med["floor backup, 2"], 1.10)
        print("    collector * / find -empty %.2f%s" % (
            med["collector *"] / med["find -empty"],
            "; collector backup / fdfind backup %.2f" % (med["collector backup"] / med["fdfind backup"]) if fd else ""))

    if can_drop and fd:
        # The floor with twice the threads shows what the disk allows any walk.
        wide = str(2 * cores)
        todo = {"collector backup": collector(root, backup), "fdfind backup": (fdcmd(root), None),
                "floor backup": ([floor, root, backup], None),
                "floor backup, " + wide: ([floor, "-j", wide, root, backup], None)}
        med = cold(todo, [], "all %d cores" % cores)
        goal("%s: collector backup / fdfind (its own threads), cold, %d cores" % (tname, cores),
             med["collector backup"] / med["fdfind backup"], 0.50)
        print("    collector backup / floor %.2f; floor %s threads / fdfind %.2f (the disk's bound)" % (
            med["collector backup"] / med["floor backup"], wide, med["floor backup, " + wide] / med["fdfind backup"]))
        if two:
            todo = {"collector backup": collector(root, backup), "fdfind -j15 backup": (fdcmd(root, 15), None),
                    "floor backup, 15": ([floor, "-j", "15", root, backup], None)}
            med = cold(todo, two, "2 cores (taskset -c %s)" % pair)
            goal("%s: collector backup / fdfind -j15, cold, 2 cores" % tname,
                 med["collector backup"] / med["fdfind -j15 backup"], 0.70)
            goal("%s: collector backup / floor 15 threads, cold, 2 cores" % tname,
                 med["collector backup"] / med["floor backup, 15"], 1.05)
            print("    floor 15 threads / fdfind -j15 %.2f (the disk's bound)" % (
                med["floor backup, 15"] / med["fdfind -j15 backup"]))
    elif can_drop:
        print("  cold caches: skipped (fdfind missing)")

    r = subprocess.run([bench, root, backup, "32767"], capture_output=True, text=True, check=True)
    print("  collector", " ".join(r.stderr.split()), "(record array of 32767 included)")

print()
print("goals: %d of %d met" % (sum(v[3] for v in verdicts), len(verdicts)))
for label, value, limit, ok in verdicts:
    if not ok:
        print("  missed: %s %.2f (goal <= %.2f, by %.0f %%)" % (label, value, limit, 100 * (value / limit - 1)))
print("the delete run against xargs -0 rm -f: bench/delete/run.sh; directory sizes: bench/analysis/run.sh")
print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
PY
