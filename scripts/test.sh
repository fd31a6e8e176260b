#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, runs the unit tests again
# under ThreadSanitizer, then runs every fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${XP_TEST_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXP_SANITIZE=ON -DXP_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 \
  | tee "$build/ctest.log"

# The unit tests again under ThreadSanitizer (clang, a build of their own):
# a data race reported in any test fails that test, and so the run.
tsan_build=${XP_TSAN_BUILD_DIR:-build/tsan}
CC=clang CXX=clang++ cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DXP_TSAN=ON -DXP_BUILD_BENCH=OFF
cmake --build "$tsan_build" -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir "$tsan_build" --output-on-failure -j "$(nproc)" --timeout 600 | tee "$tsan_build/ctest.log"

# Fuzz targets (fuzz/): a separate clang build in which every target runs a
# bounded number of inputs, starting from the seed corpus its generator
# writes, so that a crash fails the test command. A crash leaves its input
# as <fuzz build>/crash-<target>-*.
fuzz_build=${XP_FUZZ_BUILD_DIR:-build/fuzz}
fuzz_runs=${XP_FUZZ_RUNS:-20000}
CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DXP_BUILD_FUZZ=ON -DXP_BUILD_TESTS=OFF -DXP_BUILD_BENCH=OFF
cmake --build "$fuzz_build" --target xp_fuzz -j "$(nproc)"
for fuzzer in "$fuzz_build"/fuzzers/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer" _fuzz)
  seeds="$fuzz_build/corpus/$name"
  rm -rf "$seeds" && mkdir -p "$seeds"
  if [ -x "$fuzz_build/fuzzers/${name}_seeds" ]; then
    "$fuzz_build/fuzzers/${name}_seeds" "$seeds"
  fi
  # Opening a whole RAW file builds the engine's tables for every input, and
  # the disk cache writes its files and starts its loading thread for every
  # input: those targets run a tenth of the inputs.
  case "$name" in
    raw_file_open | disk_cache) runs=$((fuzz_runs / 10)) ;;
    *) runs=$fuzz_runs ;;
  esac
  work=$(mktemp -d)
  echo "== fuzz $name: $runs runs"
  status=0
  "$fuzzer" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$fuzz_build/crash-$name-" "$work" "$seeds" || status=$?
  rm -rf "$work"
  [ "$status" -eq 0 ] || exit "$status"
done

# One closing line with the unit-test counts of both runs (the fuzz output
# ends the log).
failed=0 total=0
for log in "$build/ctest.log" "$tsan_build/ctest.log"; do
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  failed=$((failed + $(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")))
  total=$((total + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")))
done
echo "unit tests: $((total - failed)) passed, $failed failed"
