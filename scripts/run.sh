#!/usr/bin/env bash
# Sets up the machine and builds the whole suite (optimised, with benchmarks),
# then runs the benchmarks once briefly as a smoke check of the build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${XP_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.01
done
