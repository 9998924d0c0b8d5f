#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the collector against find and fd on the benchmark tree: warm on all
# cores and on two (taskset -c 0,1), and cold when the caches can be dropped.
#   bench/collector/run.sh [TREEDIR]      (default /tmp/dustbane-tree)
# COLLECTOR_BENCH names the driver (default: build/bin/collector-bench);
# RUNS the number of warm runs per command (default 9), COLD_RUNS the number
# of cold runs (default 3), TWO_CORES the two cores of the 2-core case
# (default 0,1; the script shows how busy they were with other work).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
tree="${1:-/tmp/dustbane-tree}"
bench_driver COLLECTOR_BENCH collector-bench

# Peer tools: fd (Debian's fd-find names it fdfind) and taskset (util-linux).
bench_need fdfind:fd-find taskset:util-linux

python3 "$here/maketree.py" "$tree"
exec python3 - "$bench" "$tree" "${RUNS:-9}" "${COLD_RUNS:-3}" "${TWO_CORES:-0,1}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

bench, tree, runs, cold_runs, pair = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
backup = "*.SIK; *.BAK; *.OLD"
fd = shutil.which("fdfind")
two = ["taskset", "-c", pair] if shutil.which("taskset") and os.cpu_count() >= 2 else None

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
busy()
time.sleep(1)
idle_before = busy()

def version(cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.strip().splitlines()[0]
    except Exception:
        return "missing"

print("cores: %d (this process may use %d)" % (os.cpu_count(), len(os.sched_getaffinity(0))))
print("peers: %s; %s; %s" % (version(["find", "--version"]), version(["fdfind", "--version"]) if fd else "fdfind missing",
                             version(["taskset", "--version"]) if two else "taskset missing"))
la = os.getloadavg()
print("load average at start: %.1f %.1f %.1f" % la)

cmds = {
    "collector backup": [bench, tree, backup, "32767"],
    "find -iname":      ["find", tree, "-xdev", "-type", "f", "(", "-iname", "*.SIK", "-o",
                         "-iname", "*.BAK", "-o", "-iname", "*.OLD", ")"],
    "find bare walk":   ["find", tree, "-xdev"],
    "collector *":      [bench, tree, "*", "32767"],
    "find -empty":      ["find", tree, "-xdev", "-type", "f", "-empty"],
}
# fd with the same selection: hidden files, no ignore files, no links
# followed, one file system; files and links.
fdcmds = {}
if fd:
    common = [fd, "--hidden", "--no-ignore", "--one-file-system", "--type", "f", "--type", "l"]
    fdcmds = {
        "fdfind backup": common + ["--ignore-case", r"(^|\.)(sik|bak|old)$", tree],
        "fdfind empty":  [fd, "--hidden", "--no-ignore", "--one-file-system", "--type", "f", "--type", "e", "", tree],
    }

def run(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

# The collector must keep find's listing order: compare the paths one by one.
out = subprocess.run([bench, "--records", tree, backup, "32767"], capture_output=True, check=True).stdout
ours = [l.split(b"\t")[0] for l in out.split(b"\n") if b"\t" in l]
theirs = subprocess.run(cmds["find -iname"], capture_output=True, check=True).stdout.split(b"\n")[:-1]
print("records %d, find %d, same order: %s" % (len(ours), len(theirs), "yes" if ours == theirs else "NO"))
if fd:
    fdout = subprocess.run(fdcmds["fdfind backup"], capture_output=True, check=True).stdout.split(b"\n")[:-1]
    print("fdfind finds %d, the same set: %s" % (len(fdout), "yes" if sorted(fdout) == sorted(ours) else "NO"))

def warm(label, prefix):
    todo = {name: prefix + cmd for name, cmd in list(cmds.items()) + list(fdcmds.items())}
    for cmd in todo.values():       # warm the caches
        run(cmd)
    times = {name: [] for name in todo}
    for _ in range(runs):           # interleaved, so drift hits every command alike
        for name, cmd in todo.items():
            times[name].append(run(cmd))
    med = {name: statistics.median(t) for name, t in times.items()}
    print("warm, %s, runs per command: %d, load %.1f" % (label, runs, os.getloadavg()[0]))
    for name in todo:
        print("  %-18s median %7.1f ms" % (name, med[name] * 1000))
    return med

results = {"all cores": warm("all %d cores" % len(os.sched_getaffinity(0)), [])}
if two:
    chosen = [int(c) for c in pair.split(",")]
    print("busy before the 2-core runs (other work): %s" %
          ", ".join("core %d %d%%" % (c, 100 * idle_before.get(c, 0)) for c in chosen))
    busy()
    results["2 cores"] = warm("2 cores (taskset -c %s)" % pair, two)
    during = busy()
    print("  cores %s busy during these runs (ours included): %s" %
          (pair, ", ".join("%d%%" % (100 * during.get(c, 0)) for c in chosen)))
else:
    print("warm, 2 cores: skipped (no taskset or fewer than 2 cores)")

def ratio(med, a, b):
    return med[a] / med[b]

print("ratios (goal):")
goals = [("all cores", "collector backup", "find bare walk", 0.25),
         ("2 cores", "collector backup", "find bare walk", 0.60),
         ("all cores", "collector *", "find -empty", 0.35)]
for where, a, b, goal in goals:
    if where not in results:
        continue
    r = ratio(results[where], a, b)
    print("  %-9s %-16s / %-14s %.2f  (<= %.2f) %s" % (where, a, b, r, goal, "ok" if r <= goal else "MISSED"))
for where, med in results.items():
    print("  %-9s collector *      / find -empty    %.2f" % (where, ratio(med, "collector *", "find -empty")))
    print("  %-9s collector backup / find -iname    %.2f" % (where, ratio(med, "collector backup", "find -iname")))
    if fd:
        print("  %-9s collector backup / fdfind backup  %.2f" % (where, ratio(med, "collector backup", "fdfind backup")))
        print("  %-9s collector *      / fdfind empty   %.2f" % (where, ratio(med, "collector *", "fdfind empty")))

# Cold caches: the whole machine's page, dentry and inode caches are dropped
# before every run, so this needs root and slows everyone else for a moment.
def drop():
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")

can_drop = False
try:
    os.sync()
    drop()
    can_drop = True
except OSError as e:
    print("cold cache: skipped (cannot drop the caches: %s)" % e.strerror)
if can_drop and not fd:
    print("cold cache: skipped (fdfind missing)")
elif can_drop:
    cold = {"collector backup": cmds["collector backup"], "fdfind backup": fdcmds["fdfind backup"],
            "collector *": cmds["collector *"], "fdfind empty": fdcmds["fdfind empty"],
            "find bare walk": cmds["find bare walk"]}
    times = {name: [] for name in cold}
    for _ in range(cold_runs):
        for name, cmd in cold.items():
            drop()
            times[name].append(run(cmd))
    med = {name: statistics.median(t) for name, t in times.items()}
    print("cold, all cores, runs per command: %d (caches dropped before each)" % cold_runs)
    for name in cold:
        print("  %-18s median %7.1f ms" % (name, med[name] * 1000))
    print("  collector backup / fdfind backup  %.2f" % (med["collector backup"] / med["fdfind backup"]))
    print("  collector *      / fdfind empty   %.2f" % (med["collector *"] / med["fdfind empty"]))
    print("  collector backup / find bare walk %.2f" % (med["collector backup"] / med["find bare walk"]))

r = subprocess.run([bench, tree, backup, "32767"], capture_output=True, text=True, check=True)
print("collector", " ".join(r.stderr.split()), "(record array of 32767 included)")
r = subprocess.run([bench, tree, backup, "1"], capture_output=True, text=True, check=True)
print("collector, capacity 1,", " ".join(r.stderr.split()))
print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
PY
