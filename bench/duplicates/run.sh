#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the comparison of duplicate files against rmlint, jdupes -r and
# fdupes -r on one tree (bench/duplicates/maketree.py: photos and documents,
# copies, same-size decoys, decoys with the same first and last block, hard
# links), warm on all cores and on two (taskset -c 0,1), and cold when the
# caches can be dropped; interleaved rounds, medians, ratios. The floor is a
# bare parallel read, whole and once per inode, of every file that shares its
# size and its first and last 128 KiB with another file (the copies and the
# decoys that differ only in the middle): the bytes any tool must read. Checks that the groups equal jdupes -r -H's
# (without its groups of one inode's names only: a hard link is no copy) and
# prints the peak memory of each tool. Warm, the floor is also timed hashed
# (floor-read -x): what reading and hashing alone cost, without the walk.
#   bench/duplicates/run.sh [TREEDIR]      (default /tmp/dustbane-dups)
# SCALE the tree's size against the full one of about 7.7 GB (default 1),
# DUP_BENCH the driver (default build/bin/dup-bench, floor-read beside it),
# RUNS warm rounds (default 5), COLD_RUNS cold rounds (default 3), TWO_CORES
# the two cores of the 2-core case (default 0,1), DUP_BASELINE another build
# of the driver (an older commit's, say) timed in the same rounds as "ours
# (baseline)" for a before/after figure on the same load.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
tree="${1:-/tmp/dustbane-dups}"
bench_driver DUP_BENCH dup-bench
floor="$(dirname "$bench")/floor-read"
[ -x "$floor" ] || { echo "run.sh: $floor not built (cmake --build build --target floor-read)" >&2; exit 1; }
bench_need rmlint:rmlint jdupes:jdupes fdupes:fdupes taskset:util-linux /usr/bin/time:time

python3 "$here/maketree.py" "$tree" "${SCALE:-1}"
exec python3 - "$bench" "$floor" "$tree" "${RUNS:-5}" "${COLD_RUNS:-3}" "${TWO_CORES:-0,1}" "${DUP_BASELINE:-}" <<'PY'
import os, re, statistics, subprocess, sys, tempfile, time

bench, floor, root, runs, cold_runs, pair, baseline = sys.argv[1:8]
base = {"ours (baseline)": [baseline, root]} if baseline else {}
runs, cold_runs = int(runs), int(cold_runs)
cores = len(os.sched_getaffinity(0))
two = ["taskset", "-c", pair]
scratch = tempfile.mkdtemp(prefix="dup-bench-")  # rmlint writes nothing but may want a cwd

def version(cmd):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True)
        return (r.stdout or r.stderr).strip().splitlines()[0]
    except Exception:
        return "missing"

print("cores: %d (this process may use %d); load average at start: %.1f %.1f %.1f" % ((os.cpu_count(), cores) + os.getloadavg()))
print("peers: %s; %s; %s" % (version(["rmlint", "--version"]), version(["jdupes", "-v"]), version(["fdupes", "--version"])))

def groups_of(text, drop_one_inode):
    out = []
    for block in text.split(b"\n\n"):
        names = [l for l in block.split(b"\n") if l]
        if len(names) < 2:
            continue
        inodes = {}
        for n in names:
            st = os.lstat(n)
            inodes.setdefault((st.st_dev, st.st_ino), n)
        if drop_one_inode and len(inodes) < 2:
            continue
        out.append((tuple(sorted(names)), inodes))
    return sorted(out, key=lambda g: g[0])

# The tree, and what any tool must find in it.
files = size = hard = 0
for d, ds, fs in os.walk(root):
    for f in fs:
        st = os.lstat(os.path.join(d, f))
        files += 1
        size += st.st_size
        hard += st.st_nlink > 1
jd = groups_of(subprocess.run(["jdupes", "-r", "-q", "-H", root], capture_output=True, check=True).stdout, True)
ours = groups_of(subprocess.run([bench, "--groups", root], capture_output=True, check=True).stdout, False)
members = [n for names, inodes in jd for n in inodes.values()]
grouped = sum(os.lstat(n).st_size for n in members)
print("== tree %s (scale %s of the 7.7 GB tree): %d files, %.2f GB, %d with more than one name" % (
    root, os.environ.get("SCALE", "1"), files, size / 1e9, hard))
print("   %d groups (jdupes -r -H, groups of one inode's names left out), %d files in them holding %.2f GB" % (
    len(jd), len(members), grouped / 1e9))
same = [g[0] for g in ours] == [g[0] for g in jd]
print("   our groups equal jdupes -r -H's: %s (%d groups)" % ("yes" if same else "NO", len(ours)))
if not same:
    a, b = {g[0] for g in ours}, {g[0] for g in jd}
    for g in list(a - b)[:3]:
        print("     only ours:", g)
    for g in list(b - a)[:3]:
        print("     only jdupes:", g)
# The floor's files: every file that shares its size and its first and last
# 128 KiB with a file of another inode. Any tool must read these whole or
# nearly (a copy to its end, a decoy at least to the byte where it differs);
# the floor reads them whole, once per inode, in inode order.
import hashlib
by_size = {}
for d, ds, fs in os.walk(os.fsencode(root)):
    for f in fs:
        p = os.path.join(d, f)
        st = os.lstat(p)
        if st.st_size > 0:
            by_size.setdefault(st.st_size, {}).setdefault((st.st_dev, st.st_ino), p)
must = []
for sz, inodes in by_size.items():
    if len(inodes) < 2:
        continue
    keys = {}
    for ino, p in inodes.items():
        with open(p, "rb") as f:
            head = f.read(131072)
            f.seek(max(0, sz - 131072))
            key = hashlib.md5(head + f.read()).digest()
        keys.setdefault(key, []).append((ino, p))
    for same in keys.values():
        if len(same) >= 2:
            must.extend(same)
must.sort()
floor_bytes = sum(os.lstat(p).st_size for ino, p in must)
print("   the floor reads %d files, %.2f GB: the grouped ones and the decoys with the same first and last block" % (
    len(must), floor_bytes / 1e9))
liste = os.path.join(scratch, "members")
with open(liste, "wb") as f:
    for ino, p in must:
        f.write(p + b"\0")

split = {}  # label -> [(walk ms, compare ms)] from our driver's own report
def run(cmd, label=None):
    t = time.perf_counter()
    r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True, cwd=scratch)
    took = time.perf_counter() - t
    m = re.search(rb"walk ([0-9.]+) ms, compare ([0-9.]+) ms", r.stderr)
    if m and label:
        split.setdefault(label, []).append((float(m.group(1)), float(m.group(2))))
    return took

def drop():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")

def timed(todo, prefix, label, n, cold=False):
    """Interleaved rounds (a warm-up round first when warm); medians."""
    if not cold:
        for cmd in todo.values():
            run(prefix + cmd)
    times = {name: [] for name in todo}
    for _ in range(n):
        for name, cmd in todo.items():
            if cold:
                drop()
            times[name].append(run(prefix + cmd, label + ": " + name))
    med = {name: statistics.median(t) for name, t in times.items()}
    print("  %s, rounds: %d, load %.1f" % (label, n, os.getloadavg()[0]))
    for name in todo:
        print("    %-32s median %8.1f ms   (min %.1f, max %.1f)" % (name, med[name] * 1000, min(times[name]) * 1000,
                                                                 max(times[name]) * 1000))
        parts = split.get(label + ": " + name)
        if parts:
            print("    %-32s   of which the walk %.1f ms, the comparison %.1f ms (medians)" % (
                "", statistics.median(p[0] for p in parts), statistics.median(p[1] for p in parts)))
            med[name + " compare"] = statistics.median(p[1] for p in parts) / 1000
    return med

verdicts = []
def goal(label, value, limit):
    ok = value <= limit
    verdicts.append((label, value, limit, ok))
    print("  %-62s %.2f  (goal <= %.2f) %s" % (label, value, limit, "ok" if ok else "MISSED"))

def ratio(label, a, b):
    print("  %-62s %.2f" % (label, a / b))

ourcmd = [bench, root]
peers = {"jdupes -r": ["jdupes", "-r", "-q", root],
         # To standard output, which the runs discard: given a file, rmlint backs
         # up what is there by renaming it, so "-o fdupes:/dev/null" run as root
         # replaces /dev/null with a regular file.
         "rmlint": ["rmlint", "-T", "df", "-o", "fdupes:stdout", root]}

print()
todo = {"ours": ourcmd, **base, **peers, "fdupes -r": ["fdupes", "-r", "-q", root],
        "floor, %d threads" % cores: [floor, "-j", str(cores), liste], "floor, 1 thread": [floor, "-j", "1", liste],
        "floor hashed, %d threads" % cores: [floor, "-j", str(cores), "-x", liste]}
med = timed(todo, [], "warm, all %d cores" % cores, runs)
goal("warm, %d cores: ours / jdupes -r" % cores, med["ours"] / med["jdupes -r"], 0.25)
goal("warm, %d cores: ours / rmlint" % cores, med["ours"] / med["rmlint"], 0.5)
if base:
    ratio("warm, %d cores: ours / ours (baseline)" % cores, med["ours"], med["ours (baseline)"])
ratio("warm, %d cores: ours / fdupes -r" % cores, med["ours"], med["fdupes -r"])
ratio("warm, %d cores: ours / floor (%d threads)" % (cores, cores), med["ours"], med["floor, %d threads" % cores])
ratio("warm, %d cores: our comparison alone / floor" % cores, med["ours compare"], med["floor, %d threads" % cores])
ratio("warm, %d cores: ours / the floor hashed" % cores, med["ours"], med["floor hashed, %d threads" % cores])

print()
todo = {"ours": ourcmd, **base, **peers, "floor, 2 threads": [floor, "-j", "2", liste],
        "floor hashed, 2 threads": [floor, "-j", "2", "-x", liste]}
med = timed(todo, two, "warm, 2 cores (taskset -c %s)" % pair, runs)
goal("warm, 2 cores: ours / floor (2 threads)", med["ours"] / med["floor, 2 threads"], 1.2)
ratio("warm, 2 cores: our comparison alone / floor", med["ours compare"], med["floor, 2 threads"])
ratio("warm, 2 cores: the floor hashed / the floor (the hash's own cost)", med["floor hashed, 2 threads"],
      med["floor, 2 threads"])
ratio("warm, 2 cores: ours / the floor hashed", med["ours"], med["floor hashed, 2 threads"])
if base:
    ratio("warm, 2 cores: ours / ours (baseline)", med["ours"], med["ours (baseline)"])
fast = min(med["jdupes -r"], med["rmlint"])
goal("warm, 2 cores: ours / the faster peer", med["ours"] / fast, 1.0)

can_drop = True
try:
    drop()
except OSError as e:
    can_drop = False
    print("\ncold caches: skipped (cannot drop the caches: %s)" % e.strerror)
if can_drop:
    print()
    todo = {"ours (by inode)": ourcmd, "ours (by physical offset)": [bench, "--order", "physical", root],
            "ours (in walk order)": [bench, "--order", "input", root], **base, **peers,
            "floor, %d threads" % cores: [floor, "-j", str(cores), liste]}
    med = timed(todo, [], "cold, all %d cores (caches dropped before each run)" % cores, cold_runs, cold=True)
    goal("cold, %d cores: ours / floor" % cores, med["ours (by inode)"] / med["floor, %d threads" % cores], 1.2)
    ratio("cold, %d cores: our comparison alone / floor" % cores, med["ours (by inode) compare"],
          med["floor, %d threads" % cores])
    fast = min(med["jdupes -r"], med["rmlint"])
    goal("cold, %d cores: ours / the faster peer" % cores, med["ours (by inode)"] / fast, 1.0)
    ratio("cold: by physical offset / by inode", med["ours (by physical offset)"], med["ours (by inode)"])
    ratio("cold: in walk order / by inode", med["ours (in walk order)"], med["ours (by inode)"])
    if base:
        ratio("cold, %d cores: ours (by inode) / ours (baseline)" % cores, med["ours (by inode)"], med["ours (baseline)"])
    print()
    todo = {"ours": ourcmd, **base, **peers, "floor, 15 threads": [floor, "-j", "15", liste]}
    med = timed(todo, two, "cold, 2 cores (taskset -c %s)" % pair, cold_runs, cold=True)
    goal("cold, 2 cores: ours / floor (15 threads)", med["ours"] / med["floor, 15 threads"], 1.2)
    ratio("cold, 2 cores: our comparison alone / floor", med["ours compare"], med["floor, 15 threads"])
    goal("cold, 2 cores: ours / the faster peer", med["ours"] / min(med["jdupes -r"], med["rmlint"]), 1.0)
    if base:
        ratio("cold, 2 cores: ours / ours (baseline)", med["ours"], med["ours (baseline)"])

print()
def peak(cmd):
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                       cwd=scratch)
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr)
    return int(m.group(1)) if m else 0
rss = {name: peak(cmd) for name, cmd in {"ours": ourcmd, **peers, "fdupes -r": ["fdupes", "-r", "-q", root]}.items()}
print("  peak memory (warm): " + ", ".join("%s %.1f MB" % (n, v / 1024) for n, v in rss.items()))
goal("peak memory: ours / rmlint", rss["ours"] / max(1, rss["rmlint"]), 1.0)
r = subprocess.run(ourcmd, capture_output=True, text=True, check=True)
print("  ours:", r.stderr.strip())

print()
print("goals: %d of %d met" % (sum(v[3] for v in verdicts), len(verdicts)))
for label, value, limit, ok in verdicts:
    if not ok:
        print("  missed: %s %.2f (goal <= %.2f, by %.0f %%)" % (label, value, limit, 100 * (value / limit - 1)))
print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
subprocess.run(["rm", "-rf", scratch])
PY
