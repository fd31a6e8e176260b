#!/usr/bin/env bash
# Runs a build's CTest entries several times over beside busy processes, and
# tells which entries failed in any pass: a test that fails only when the
# machine is loaded hides a race or a wait too short.
#
# Usage: bash scripts/stress.sh [options] BUILD_DIR [-- CTEST_ARGUMENTS...]
#   -n PASSES  passes over the entries (5)
#   -k BUSY    busy processes spinning beside them (8)
#   -N NICE    run the tests under nice -n NICE (not lowered by default)
#   -R REGEX   only the entries whose names match (as ctest -R)
#   -L REGEX   only the entries of the test programs that match: each entry
#              is labelled with its program's name (as ctest -L)
#   -j JOBS    entries run at once (the number of processors)
#
#   bash scripts/stress.sh build/asan
#   bash scripts/stress.sh -n 2 -N 10 -L '^(base|tessaro)_tests$' build/rel
#
# Each pass's output is kept in BUILD_DIR/stress/pass-K.log, and the output
# of each failed entry's first failure in BUILD_DIR/stress/failed/ENTRY.log.
# Ends with a table of the entries that failed (how often, where the first
# failure's output is) and the 1-minute load average seen during the passes;
# exits non-zero when any entry failed.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

passes=5
busy=8
niceness=""
jobs=$(nproc)
filters=()
while getopts 'n:k:N:R:L:j:h' option; do
  case $option in
    n) passes=$OPTARG ;;
    k) busy=$OPTARG ;;
    N) niceness=$OPTARG ;;
    R) filters+=(-R "$OPTARG") ;;
    L) filters+=(-L "$OPTARG") ;;
    j) jobs=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ $# -ge 1 ]] || usage
build=$1
shift
[[ ${1:-} == -- ]] && shift
[[ -f $build/CTestTestfile.cmake ]] || {
  echo "stress.sh: $build is not a build folder with tests" >&2
  exit 2
}
for number in "$passes" "$busy" "$jobs" ${niceness:+"$niceness"}; do
  [[ $number =~ ^[0-9]+$ ]] || usage
done

out=$build/stress
rm -rf "$out"
mkdir -p "$out/failed"

# The busy processes, the load sampler and a running pass end with the
# script, however it ends.
helpers=()
pass_group=""
cleanup() {
  [[ -z $pass_group ]] || kill -- "-$pass_group" 2>/dev/null || true
  if [[ ${#helpers[@]} -gt 0 ]]; then
    kill "${helpers[@]}" 2>/dev/null || true
    wait "${helpers[@]}" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < busy; ++i)); do
  (while :; do :; done) &
  helpers+=($!)
done
(while :; do
  cut -d ' ' -f 1 /proc/loadavg >>"$out/load"
  sleep 5
done) &
helpers+=($!)

runner=()
[[ -n $niceness ]] && runner=(nice -n "$niceness")
export QT_QPA_PLATFORM=offscreen
# As the test command runs them (every entry reads the suppressions of
# Qt's and GLib's own hand-overs itself).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"

declare -A failures=() first=()
order=()
broken=0
for ((pass = 1; pass <= passes; ++pass)); do
  log=$out/pass-$pass.log
  status=0
  # In a process group of its own, waited for in the background: a signal
  # ends the script at once, and the pass with every test it started.
  setsid "${runner[@]}" ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" \
    --timeout 1200 "${filters[@]}" "$@" >"$log" 2>&1 &
  pass_group=$!
  wait "$pass_group" || status=$?
  pass_group=""
  # The summary's lines "  42 - Suite:2 (Failed)" name the failed entries.
  failed=()
  mapfile -t failed < <(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]\{1,\} - \(.*\) ([^()]*)[[:space:]]*$/\1/p' "$log")
  for entry in "${failed[@]}"; do
    if [[ -z ${failures[$entry]:-} ]]; then
      failures[$entry]=0
      order+=("$entry")
      # Its output follows its result line, up to the next entry's line.
      first[$entry]=$out/failed/${entry//[^A-Za-z0-9_.:-]/_}.log
      awk -v name="$entry" '
        /^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^[0-9]+% tests passed/ { if (on) exit }
        index($0, ": " name " ") && / Test +#[0-9]+: / && !/ Passed / { on = 1 }
        on' "$log" >"${first[$entry]}"
    fi
    failures[$entry]=$((failures[$entry] + 1))
  done
  if [[ $status -ne 0 && ${#failed[@]} -eq 0 ]]; then
    broken=1
    echo "pass $pass of $passes: ctest failed without naming an entry (exit $status); see $log"
  else
    echo "pass $pass of $passes: failed ${#failed[@]} of $(grep -o 'tests failed out of [0-9]*' "$log" | tail -n 1 | sed 's/.* of //') entries"
  fi
done

echo
if [[ ${#order[@]} -gt 0 ]]; then
  printf '%-56s %-12s %s\n' "entry" "failed" "first failure's output"
  for entry in "${order[@]}"; do
    printf '%-56s %-12s %s\n' "$entry" "${failures[$entry]} of $passes" "${first[$entry]}"
  done
elif [[ $broken -eq 0 ]]; then
  echo "No entry failed in $passes passes beside $busy busy processes${niceness:+ under nice -n $niceness}."
fi
[[ $broken -eq 0 ]] || echo "A pass ended without running its entries: see its log."
sort -n "$out/load" | awk '{ v[NR] = $1; sum += $1 } END {
  if (NR) printf "load average (1 min) during the passes: %.1f to %.1f, mean %.1f (%d samples)\n", v[1], v[NR], sum / NR, NR }'
[[ ${#order[@]} -eq 0 && $broken -eq 0 ]]
