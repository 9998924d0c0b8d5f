#!/usr/bin/env bash
# Times the collector against find on the benchmark tree, warm, side by side.
#   bench/collector/run.sh [TREEDIR]      (default /tmp/dustbane-tree)
# COLLECTOR_BENCH names the driver (default: build/bin/collector-bench);
# RUNS the number of timed runs per command (default 9).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
tree="${1:-/tmp/dustbane-tree}"
bench="${COLLECTOR_BENCH:-$repo/build/bin/collector-bench}"
[ -x "$bench" ] || { echo "run.sh: $bench not built (cmake --build build --target collector-bench)" >&2; exit 1; }
python3 "$here/maketree.py" "$tree"
exec python3 - "$bench" "$tree" "${RUNS:-9}" <<'PY'
import os, statistics, subprocess, sys, time

bench, tree, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
backup = "*.SIK; *.BAK; *.OLD"
cmds = {
    "collector backup": [bench, tree, backup, "32767"],
    "find -iname":      ["find", tree, "-xdev", "-type", "f", "(", "-iname", "*.SIK", "-o",
                         "-iname", "*.BAK", "-o", "-iname", "*.OLD", ")"],
    "find bare walk":   ["find", tree, "-xdev"],
    "collector *":      [bench, tree, "*", "32767"],
    "find -empty":      ["find", tree, "-xdev", "-type", "f", "-empty"],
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

for cmd in cmds.values():          # warm the caches
    run(cmd)
times = {name: [] for name in cmds}
for _ in range(runs):               # interleaved, so drift hits every command alike
    for name, cmd in cmds.items():
        times[name].append(run(cmd))
med = {name: statistics.median(t) for name, t in times.items()}
print("cores: %d, runs per command: %d, single-threaded walks" % (os.cpu_count(), runs))
for name in cmds:
    print("  %-18s median %7.1f ms" % (name, med[name] * 1000))
print("ratios (goal):")
print("  collector backup / find bare walk  %.2f  (<= 1.10)" % (med["collector backup"] / med["find bare walk"]))
print("  collector backup / find -iname     %.2f" % (med["collector backup"] / med["find -iname"]))
print("  collector *      / find -empty     %.2f  (<= 1.00)" % (med["collector *"] / med["find -empty"]))
r = subprocess.run([bench, tree, backup, "32767"], capture_output=True, text=True, check=True)
print("collector", " ".join(r.stderr.split()), "(record array of 32767 included)")
r = subprocess.run([bench, tree, backup, "1"], capture_output=True, text=True, check=True)
print("collector, capacity 1,", " ".join(r.stderr.split()))
PY
