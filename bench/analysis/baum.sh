#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the analysis keeps for drilling down: the tree and the largest files
# on a synthetic tree of a million directories (bytes per directory, cost
# per file, the drill-down step to the painted treemap) and on TREEDIR,
# where the memory kept is set against ncdu's, which keeps a tree too
# (its resident size after its scan, less that of ncdu on an empty
# directory).
#   bench/analysis/baum.sh [TREEDIR]     (default /usr)
# TREE_BENCH names the driver (default: build/bin/tree-bench).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
tree="${1:-/usr}"
bench_driver TREE_BENCH tree-bench
bench_need ncdu:ncdu script:bsdutils
echo "== synthetic tree"
"$bench"
echo "== $tree"
# The report also to standard error, through the descriptor itself: reopening
# /dev/stderr would truncate a log file that standard error is redirected to.
ours=$("$bench" --pfad "$tree" | tee >(cat >&2) | sed -n 's/^kept-bytes: //p')

# ncdu browses its tree in a terminal: run it in one (script) until its
# resident size stays put, read it, end it.
ncdu_rss() {
  local dir=$1 pid="" rss=0 last=-1 same=0
  TERM=xterm script -qfc "exec ncdu -x $(printf %q "$dir")" /dev/null </dev/null >/dev/null 2>&1 &
  local wrapper=$!
  for _ in $(seq 100); do
    pid=$(pgrep -P "$wrapper" -x ncdu || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { kill "$wrapper" 2>/dev/null; echo 0; return; }
  while [ "$same" -lt 10 ]; do
    sleep 0.2
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    if [ "$rss" = "$last" ]; then same=$((same + 1)); else same=0; last=$rss; fi
  done
  kill "$pid" "$wrapper" 2>/dev/null || true
  wait "$wrapper" 2>/dev/null || true
  echo "$rss"
}
leer=$(mktemp -d)
trap 'rmdir "$leer"' EXIT
base=$(ncdu_rss "$leer")
full=$(ncdu_rss "$tree")
python3 - "$ours" "$base" "$full" <<'PY'
import sys
ours, base, full = int(sys.argv[1]), int(sys.argv[2]) * 1024, int(sys.argv[3]) * 1024
tree = full - base
print("ncdu: %.1f MB resident, %.1f MB on an empty directory: %.1f MB for its tree" % (full / 2**20, base / 2**20, tree / 2**20))
print("kept by the analysis (tree and largest files): %.2f MB" % (ours / 2**20))
if tree > 0:
    print("ratio kept / ncdu's tree: %.2f (goal <= 0.5)" % (ours / tree))
PY
