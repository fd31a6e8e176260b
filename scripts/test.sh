#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz targets too) and runs every test, runs
# the unit tests again under ThreadSanitizer, then runs every fuzz target
# briefly. The ThreadSanitizer tree builds while the first build's tests run,
# and the fuzz targets run beside the second build's tests (each of the two
# a process of its own, the one beside at a lower priority; either failing
# fails the command); the tests under a real window manager run last, with
# nothing beside them. Every build
# treats a compiler warning as an error and is compiled by clang, whose
# precompiled headers make a build from an empty cache take about half the
# CPU time of GCC's (the release build of scripts/run.sh stays with GCC, so
# both compilers see every file). Ends with the wall and CPU time of each
# stage, and the compiler cache's hits in each build, so that a slow one
# shows, then each build's entry count and its ten costliest entries.
set -euo pipefail
source "$(dirname "$0")/checkout.sh"
xp_enter_checkout "$(dirname "$0")/.."

# Every stage's line goes to one file: stages that run beside each other
# (in subshells) append theirs as they end.
stage_dir=$(mktemp -d)
stage_file=$stage_dir/stages
: >"$stage_file"
# cpu_now receives the seconds of CPU (user + system) that this shell's
# finished children have used (no subshell: it would count its own; a
# stage run beside another counts in a subshell of its own, with a file of
# its own).
cpu_now=0
children_cpu() {
  local times_file=$stage_dir/times.$BASHPID
  times >"$times_file"
  cpu_now=$(tail -n 1 "$times_file" | awk '{
    total = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] }
    printf "%.1f", total }')
}
# cache_counts receives the compiler cache's hits and misses so far, as
# "HITS MISSES" (empty without ccache).
cache_counts=""
read_cache_counts() {
  cache_counts=""
  command -v ccache >/dev/null || return 0
  cache_counts=$(ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }')
}
# stage NAME COMMAND...: runs COMMAND and notes its start, its wall and CPU
# time, and for a build what the compiler cache gave (only one build runs
# at a time, so the cache's counts are its own).
stage() {
  local name=$1
  shift
  local start=$SECONDS wall0 cpu0 status=0 cache0 cache_note=""
  wall0=$SECONDS
  children_cpu
  cpu0=$cpu_now
  read_cache_counts
  cache0=$cache_counts
  # (errexit does not reach inside a command run this way: the functions
  # below return their failures themselves.)
  "$@" || status=$?
  children_cpu
  read_cache_counts
  if [[ $name == *build && -n $cache0 && -n $cache_counts ]]; then
    cache_note=$(awk -v a="$cache0" -v b="$cache_counts" 'BEGIN {
      split(a, x, " "); split(b, y, " "); hits = y[1] - x[1]; calls = hits + y[2] - x[2]
      if (calls > 0) printf "   cache: %d of %d compiles (%.0f %%)", hits, calls, 100 * hits / calls }')
  fi
  [[ $status -eq 0 ]] || cache_note+="   (failed: exit $status)"
  printf '%-22s from %5d s %6d s wall %8.0f s CPU%s\n' "$name" "$start" $((SECONDS - wall0)) \
    "$(awk -v a="$cpu0" -v b="$cpu_now" 'BEGIN { print b - a }')" "$cache_note" >>"$stage_file"
  return $status
}
# beside NAME_A FUNCTION_A NAME_B FUNCTION_B: runs two stages at once, each
# in a process of its own; A's output is shown as it comes, B's (a build's,
# or the fuzz runs') is kept and shown whole once both have ended. Fails
# when either failed.
beside() {
  local log_b=$stage_dir/beside.log pid_a pid_b status_a=0 status_b=0
  (stage "$1" "$2") &
  pid_a=$!
  (stage "$3" "$4") >"$log_b" 2>&1 &
  pid_b=$!
  wait "$pid_a" || status_a=$?
  wait "$pid_b" || status_b=$?
  echo "== $3 (beside $1)"
  cat "$log_b"
  [[ $status_b -eq 0 ]] || echo "== $3 failed (exit $status_b)"
  [[ $status_a -eq 0 && $status_b -eq 0 ]]
}
print_stages() {
  children_cpu
  echo "== time per stage (from: seconds after the start; stages run beside each other overlap)"
  cat "$stage_file"
  echo "total: $SECONDS s wall, $cpu_now s CPU"
}
trap 'print_stages; rm -rf "$stage_dir"' EXIT

stage setup bash scripts/setup.sh

nproc=$(nproc)
build=${XP_TEST_BUILD_DIR:-build/asan}
[[ $build == /* ]] || build=$PWD/$build
# A build folder configured for another compiler (an older form of this
# command built the sanitizer stage with GCC) is configured afresh.
for_clang() {
  local dir=$1
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
}
for_clang "$build"
stage "asan configure" env CC=clang CXX=clang++ cmake -S "$PWD" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DXP_SANITIZE=ON -DXP_BUILD_FUZZ=ON -DXP_BUILD_BENCH=OFF -DXP_WERROR=ON
stage "asan build" cmake --build "$build" -j "$nproc"

# ctest_in BUILD LOG CTEST_ARGUMENTS...: runs the build's entries so, its
# output also kept in LOG.
ctest_in() {
  local dir=$1 log=$2
  shift 2
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$nproc" "$@" | tee "$log"
}
# The entries under a real window manager run last, in a stage of their own
# with nothing beside them: on a busy machine the manager's answers come
# later than their settling waits allow.
alone=window_manager

run_asan_tests() {
  # A new build has no times of its own yet: its slowest entries are named in
  # tests/ctest-costs.txt, so that CTest starts them first rather than last.
  local costs=Testing/Temporary/CTestCostData.txt
  if [[ ! -s "$build/$costs" ]]; then
    mkdir -p "$build/Testing/Temporary"
    { grep -v '^#' tests/ctest-costs.txt; echo ---; } >"$build/$costs"
  fi
  ctest_in "$build" "$build/ctest.log" --timeout 900 -LE "$alone"
}

# The unit tests again under ThreadSanitizer (clang, a build of their own):
# a data race reported in any test fails that test, and so the run. Its tree
# is built while the sanitizer build's tests run, at a lower priority: the
# tests' waits end as soon as their events come, and the compiler takes the
# processor time they leave.
tsan_build=${XP_TSAN_BUILD_DIR:-build/tsan}
[[ $tsan_build == /* ]] || tsan_build=$PWD/$tsan_build
build_tsan() {
  env CC=clang CXX=clang++ cmake -S "$PWD" -B "$tsan_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXP_TSAN=ON -DXP_BUILD_BENCH=OFF -DXP_WERROR=ON &&
    nice -n 10 cmake --build "$tsan_build" -j "$nproc"
}
beside "asan tests" run_asan_tests "tsan build" build_tsan

# Two kinds of entry run only under AddressSanitizer: the writes into RAW
# files killed at every step in child processes of their own (the longest
# entry, for a property of one thread's file writing), and the test
# fixtures' own tool.
only_asan='^(RawWriteBackSafety|RawFixtureCommand)(:[0-9]+)?$|^rawfixture[.]'
# (Every entry reads the suppressions of tests/tsan.supp itself.)
tsan_options="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
run_tsan_tests() {
  # CTest starts the entries that took longest first when it knows their
  # times. A new ThreadSanitizer build does not yet: it borrows the times the
  # entries of the same names just took under AddressSanitizer, so that the
  # slowest ones do not start last and leave the processors idle behind them.
  local costs=Testing/Temporary/CTestCostData.txt
  if [[ ! -s "$tsan_build/$costs" && -s "$build/$costs" ]]; then
    mkdir -p "$tsan_build/Testing/Temporary"
    sed '/^---$/q' "$build/$costs" >"$tsan_build/$costs"
  fi
  TSAN_OPTIONS=$tsan_options ctest_in "$tsan_build" "$tsan_build/ctest.log" --timeout 1200 -E "$only_asan" -LE "$alone"
}

# Fuzz targets (fuzz/), built in the sanitizer build: every target runs a
# bounded number of inputs, starting from the seed corpus its generator
# writes, so that a crash fails the test command. A crash leaves its input
# as <build>/crash-<target>-*.
fuzz_build=$build
fuzz_runs=${XP_FUZZ_RUNS:-20000}
# And at most this many seconds each: where the mutations wander into inputs
# that are slow to decode, the stage still ends in a bounded time.
fuzz_seconds=${XP_FUZZ_SECONDS:-120}
# One input is taken for a hang only after this many seconds of wall clock:
# a frame as large as the readers accept (a 12000 x 9000 JPEG, decoded five
# ways by its target) takes some ten seconds of processor time under the
# sanitizers, and the clock runs on while the machine is busy.
fuzz_unit_seconds=120
# fuzz_one FUZZER LOGDIR: runs one target from its seed corpus; its output
# goes to LOGDIR/<name>.log and its exit status to LOGDIR/<name>.status.
fuzz_one() {
  local fuzzer=$1 logs=$2 name seeds runs work status=0
  name=$(basename "$fuzzer" _fuzz)
  seeds="$fuzz_build/corpus/$name"
  {
    rm -rf "$seeds" && mkdir -p "$seeds" &&
      if [ -x "$fuzz_build/fuzzers/${name}_seeds" ]; then "$fuzz_build/fuzzers/${name}_seeds" "$seeds"; fi
  } >"$logs/$name.log" 2>&1 || status=$?
  # Opening a whole RAW file builds the engine's tables for every input, the
  # disk cache writes its files and starts its loading thread for every
  # input, and a workspace is written, opened and its items read for every
  # input: those targets run a tenth of the inputs.
  case "$name" in
    raw_file_open | disk_cache | workspace_file) runs=$((fuzz_runs / 10)) ;;
    *) runs=$fuzz_runs ;;
  esac
  if [ "$status" -eq 0 ]; then
    work=$(mktemp -d)
    echo "== fuzz $name: $runs runs" >>"$logs/$name.log"
    "$fuzzer" -runs="$runs" -max_total_time="$fuzz_seconds" -timeout="$fuzz_unit_seconds" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$fuzz_build/crash-$name-" "$work" "$seeds" >>"$logs/$name.log" 2>&1 || status=$?
    rm -rf "$work"
  fi
  echo "$status" >"$logs/$name.status"
}
# Every target runs in its own process, as many at once as there are
# processors; each one's output is printed whole when it ends. Beside the
# ThreadSanitizer tests they run at a lower priority, taking the processor
# time the tests' waits leave.
run_fuzzers() {
  local fuzzer name logs failed=0 printed=" "
  logs=$(mktemp -d)
  print_finished() {
    local status_file
    for status_file in "$logs"/*.status; do
      [ -e "$status_file" ] || continue
      name=$(basename "$status_file" .status)
      case "$printed" in *" $name "*) continue ;; esac
      printed+="$name "
      cat "$logs/$name.log"
      if [ "$(cat "$status_file")" != 0 ]; then
        echo "== fuzz $name failed (exit $(cat "$status_file"))"
        failed=1
      fi
    done
  }
  for fuzzer in "$fuzz_build"/fuzzers/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$nproc" ]; do
      wait -n || true
      print_finished
    done
    fuzz_one "$fuzzer" "$logs" &
  done
  wait
  print_finished
  rm -rf "$logs"
  return "$failed"
}
run_fuzzers_beside() {
  renice -n 10 -p "$BASHPID" >/dev/null || true
  run_fuzzers
}
beside "tsan tests" run_tsan_tests "fuzz runs" run_fuzzers_beside

# Last, the entries under a window manager of both builds, one at a time
# with nothing beside them.
run_alone() {
  local status=0
  ctest_in "$build" "$build/ctest-alone.log" --timeout 900 -L "$alone" || status=1
  TSAN_OPTIONS=$tsan_options ctest_in "$tsan_build" "$tsan_build/ctest-alone.log" --timeout 1200 \
    -E "$only_asan" -L "$alone" || status=1
  return $status
}
stage "window-manager tests" run_alone

# The time of each stage, each build's entries and its ten costliest ones
# (where the next growth shows first), the GoogleTest cases the runs held,
# then one closing line with the counts of both runs' test processes (each
# runs a few tests of one suite).
trap - EXIT
print_stages
rm -rf "$stage_dir"
# costliest NAME LOG...: the entries' count and the ten that took longest,
# from CTest's result lines ("  3/665 Test  #12: Name ....   Passed   12.34 sec").
costliest() {
  local name=$1
  shift
  cat "$@" 2>/dev/null | awk -v name="$name" '
    / Test +#[0-9]+: / && $NF == "sec" {
      for (i = 1; i < NF; ++i) if ($i ~ /^#[0-9]+:$/) { entry = $(i + 1); break }
      seconds[++n] = $(NF - 1); entries[n] = entry
    }
    END {
      printf "== %s: %d entries; the ten costliest (seconds of wall clock)\n", name, n
      for (k = 1; k <= 10 && k <= n; ++k) {
        best = 0
        for (i = 1; i <= n; ++i) if (!(i in shown) && (best == 0 || seconds[i] + 0 > seconds[best] + 0)) best = i
        shown[best] = 1
        printf "%8.1f  %s\n", seconds[best], entries[best]
      }
    }'
}
costliest "AddressSanitizer build" "$build/ctest.log" "$build/ctest-alone.log"
costliest "ThreadSanitizer build" "$tsan_build/ctest.log" "$tsan_build/ctest-alone.log"
cases=0
for build_dir in "$build" "$tsan_build"; do
  cases=$((cases + $(find "$build_dir" -name '*_suites.cmake' -exec grep -o -- '--gtest_filter=[^]]*' {} + |
    tr ':' '\n' | grep -c .)))
done
echo "GoogleTest cases run in both builds: $cases"
failed=0 total=0
for log in "$build/ctest.log" "$build/ctest-alone.log" "$tsan_build/ctest.log" "$tsan_build/ctest-alone.log"; do
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1) || continue
  failed=$((failed + $(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")))
  total=$((total + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")))
done
echo "unit tests: $((total - failed)) passed, $failed failed"
