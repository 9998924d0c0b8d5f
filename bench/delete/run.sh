#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the program's delete run ("Keine Abfrage") against xargs -0 rm -f over
# the same listed files, side by side, on all cores and on two
# (taskset -c 0,1). The files are built again before every single run.
#   bench/delete/run.sh [WORKDIR]      (default /tmp/dustbane-delete)
# COUNT the number of files (default 100000), PER_DIR files per directory
# (default 1000), RUNS timed runs per command and core set (default 7),
# DELETE_BENCH the driver (default build/bin/delete-bench).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
work="${1:-/tmp/dustbane-delete}"
bench_driver DELETE_BENCH delete-bench
# The peers: findutils (xargs), coreutils (rm, taskset is util-linux).
bench_need xargs:findutils taskset:util-linux
mkdir -p "$work"
exec python3 - "$bench" "$here/makefiles.py" "$work" "${COUNT:-100000}" "${PER_DIR:-1000}" "${RUNS:-7}" <<'PY'
import os, re, statistics, subprocess, sys, time

bench, makefiles, work, count, per_dir, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
tree, lst = os.path.join(work, "tree"), os.path.join(work, "list")
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

def first_line(cmd):
    return subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines()[0]

def build():
    subprocess.run(["python3", makefiles, tree, str(count), lst, str(per_dir)], check=True)
    subprocess.run(["sync"], check=True)

def left():
    return sum(len(fs) for _, _, fs in os.walk(tree))

def rm(prefix):
    build()
    with open(lst, "rb") as f:
        t = time.perf_counter()
        subprocess.run(prefix + ["xargs", "-0", "rm", "-f"], stdin=f, check=True)
        ms = (time.perf_counter() - t) * 1000
    assert left() == 0, "rm left files"
    return ms

last = ""
def program(prefix):
    global last
    build()
    out = subprocess.run(prefix + [bench, lst], env=env, capture_output=True, text=True, check=True).stdout
    assert left() == 0, "the delete run left files"
    last = out
    return float(re.search(r"delete-run-ms ([0-9.]+)", out).group(1))

print("peers: %s; %s" % (first_line(["xargs", "--version"]), first_line(["rm", "--version"])))
print("cores: %d; %d files in directories of %d; %d runs each, files rebuilt before every run"
      % (os.cpu_count(), count, per_dir, runs))
for name, prefix in (("all cores", []), ("taskset -c 0,1", ["taskset", "-c", "0,1"])):
    rm(prefix); program(prefix)  # warm
    tr, tp = [], []
    for _ in range(runs):       # interleaved, so that other load hits both alike
        tr.append(rm(prefix))
        tp.append(program(prefix))
    r, p = statistics.median(tr), statistics.median(tp)
    print(name)
    print("  xargs -0 rm -f          median %8.1f ms  (min %.1f)" % (r, min(tr)))
    print("  delete run (Keine Abfrage) median %8.1f ms  (min %.1f)" % (p, min(tp)))
    for line in last.splitlines():
        if not line.startswith("delete-run-ms"):
            print("    " + line)
    goal = "<= 1.00" if prefix else "<= 0.70, kept"
    print("  ratio delete run / rm  %.2f  (goal %s)" % (p / r, goal))
    print("  load average after the set: %.2f %.2f %.2f" % os.getloadavg())
PY
