#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times sorting a full result list by each column and sorts the same rows
# with GNU sort (LC_ALL=C, by path and numerically by size) for comparison.
#   bench/sort/run.sh [ROWS]
# SORT_BENCH names the driver (default: build/bin/sort-bench).
# Goal: a click sorts 32,767 rows well under 0.2 s.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../common.sh"
bench_driver SORT_BENCH sort-bench
rows="${1:-32767}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$rows" "$tmp/zeilen.txt" | tee "$tmp/bericht"
peer() {  # median of 7 runs in ms
  local t=() i s e
  for i in 1 2 3 4 5 6 7; do
    s=$(date +%s%N)
    LC_ALL=C sort -s -t $'\t' "$@" "$tmp/zeilen.txt" >/dev/null
    e=$(date +%s%N)
    t+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${t[@]}" | sort -n | sed -n 4p | awk '{printf "%.2f", $1 / 1000}'
}
name=$(peer -k1,1)
groesse=$(peer -k2,2n)
eigen_name=$(awk '/click +Name/ {print $4}' "$tmp/bericht")
eigen_groesse=$(awk '/click +Größe/ {print $4}' "$tmp/bericht")
echo "GNU sort (peer, a process reading the text): Name $name ms, Größe $groesse ms"
awk -v a="$eigen_name" -v b="$name" -v c="$eigen_groesse" -v d="$groesse" \
  'BEGIN { printf "ratio click / GNU sort: Name %.2f, Größe %.2f\n", a / b, c / d }'
