#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test (offscreen; no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The layers: no folder includes from one above it, and no cycle.
python3 scripts/schichten.py
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --parallel "$(nproc)"

# The list-file reader under libFuzzer (clang, address and undefined-behaviour
# sanitizers) in a build directory of its own: a short run that must find no crash.
cd ..
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUST_BUILD_FUZZ=ON -DDUST_BUILD_TESTS=OFF -DDUST_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --target fuzz_listendatei fuzz_szdd
korpus=$(mktemp -d)
trap 'rm -rf "$korpus"' EXIT
mkdir "$korpus/liste" "$korpus/szdd"
build-fuzz/bin/fuzz_listendatei -max_total_time=30 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
  "$korpus/liste" fuzz/seeds

# The setup program's SZDD expander, the same way.
build-fuzz/bin/fuzz_szdd -max_total_time=25 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
  "$korpus/szdd" fuzz/seeds-szdd
