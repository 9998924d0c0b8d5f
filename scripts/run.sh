#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Dustbane and starts it: only the program, its libraries, its help
# and the setup program, in build-run/ (the tests' build is build/, made by
# scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --programm
if [ ! -f build-run/build.ninja ]; then
  cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUST_BUILD_TESTS=OFF -DDUST_BUILD_BENCH=OFF
fi
cmake --build build-run --parallel "$(nproc)"
exec build-run/bin/dustbane "$@"
