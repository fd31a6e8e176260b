#!/usr/bin/env bash
# Sets up the machine and builds the whole suite (optimised, with
# benchmarks); then the main job: a generated 24 MP .VZK and .QM2 file,
# each developed from the file on disk to 16-bit RGB in memory on every
# processor, with its time, megapixels per second and peak memory; then
# every benchmark once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${XP_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXP_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

echo "== development of generated 24 MP files"
"$build"/bench/xp_develop_report

for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.01
done
