#!/usr/bin/env bash
# Installs, builds the dev, asan and tsan trees and runs the whole suite:
# every test in asan (fuzz smoke included), the threaded tests in tsan, the
# instruction-count gate in dev, and the dev tree installed into an empty prefix
# (scripts/check-install.sh). Ends with one "N passed, N failed" line.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
# ON registers each test case as a ctest test of its own (slower: a process per case).
EACH_CASE=${VS_TEST_EACH_CASE:-OFF}
XVFB=(xvfb-run -a -s "-screen 0 1280x800x24 +extension GLX -noreset")
passed=0
failed=0
failures=()  # names of failed tests, repeated at the end where a log's tail shows them
# Tests kept out of the suite while a failure of theirs is looked into (none now).
UNSTABLE='^$'
t0=$(date +%s)

stage() { printf '\n=== %s (%ss)\n' "$1" "$(( $(date +%s) - t0 ))"; }

# Adds the counts of one ctest run (its output in $1) to the totals.
count_ctest() {
  local line total bad
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || return 0
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  passed=$(( passed + total - bad ))
  failed=$(( failed + bad ))
}

# The trees register each test program as one ctest test (all its cases in one process) and
# the program writes its cases' results to Testing/gtest/<program>.xml. Counts cases from
# those reports in place of the programs ctest counted: $1 tree, $2 the run's ctest output.
count_cases() {
  local tree=$1 f name root t bad off cases
  for f in "$tree"/Testing/gtest/*.xml; do
    [ -e "$f" ] || continue
    name=$(basename "$f" .xml)
    root=$(grep -m 1 -o '<testsuites [^>]*>' "$f") || continue
    t=$(sed -nE 's/.* tests="([0-9]+)".*/\1/p' <<<"$root")
    bad=$(sed -nE 's/.* failures="([0-9]+)".*/\1/p' <<<"$root")
    off=$(sed -nE 's/.* disabled="([0-9]+)".*/\1/p' <<<"$root")
    cases=$(( ${t:-0} - ${bad:-0} - ${off:-0} ))
    if grep -qE "^[[:space:]]*[0-9]+ - $name \(" "$2"; then
      # ctest counted the program as one failure
      passed=$(( passed + cases ))
      if [ "${bad:-0}" -gt 1 ]; then failed=$(( failed + bad - 1 )); fi
    else
      passed=$(( passed + cases - 1 ))
    fi
  done
}

# run_ctest <tree> <xvfb:0|1> <ctest args...>
run_ctest() {
  local tree=$1 x=$2; shift 2
  local log; log=$(mktemp)
  rm -rf "$tree/Testing/gtest"
  if [ "$x" = 1 ]; then
    "${XVFB[@]}" ctest --test-dir "$tree" -j "$JOBS" --output-on-failure --timeout 600 --no-tests=ignore "$@" 2>&1 | tee "$log"
  else
    ctest --test-dir "$tree" -j "$JOBS" --output-on-failure --timeout 600 --no-tests=ignore "$@" 2>&1 | tee "$log"
  fi
  local rc=${PIPESTATUS[0]}
  # each ctest run replaces LastTest.log: keep them all for the failure excerpts at the end
  cat "$tree/Testing/Temporary/LastTest.log" >>"$tree/Testing/all-runs.log" 2>/dev/null
  count_ctest "$log"
  count_cases "$tree" "$log"
  local name
  while IFS= read -r name; do
    failures+=("$tree: $name")
  done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/{/^[[:space:]]/p}' "$log" | sed -E 's/^[[:space:]]+//')
  if [ "$rc" -ne 0 ] && ! grep -qE 'tests? failed out of' "$log"; then
    failed=$(( failed + 1 ))
  fi
  rm -f "$log"
}

has_tests() {
  local list
  list=$(ctest --test-dir "$1" -N "${@:2}" 2>/dev/null) || true
  grep -qE '^ *Test +#' <<<"$list"
}

check_gl() {
  local out
  out=$("${XVFB[@]}" env LIBGL_ALWAYS_SOFTWARE=1 glxinfo -B 2>&1)
  if ! grep -qi llvmpipe <<<"$out"; then
    echo "glxinfo -B under Xvfb does not report llvmpipe; the gl tests need Mesa's software renderer." >&2
    echo "$out" >&2
    return 1
  fi
}

# build <preset> "<targets>" [configure options...]
build() {
  local preset=$1 targets=$2; shift 2
  # shellcheck disable=SC2086
  if ! cmake --preset "$preset" "-DVS_TEST_EACH_CASE=$EACH_CASE" "$@" >/dev/null || ! cmake --build --preset "$preset" --target $targets -j "$JOBS"; then
    echo "build of $preset failed" >&2
    failed=$(( failed + 1 ))
    return 1
  fi
}

# The other trees build in the background at the lowest priority while the asan tree builds
# and tests: much of a test's time is waiting on timers, peers and the display, and a test
# that wants a core has it at once. Each tree writes build/<preset>.build-log and, when
# done, build/<preset>.build-status ("<exit code> <seconds>").
bg_build() {
  local preset=$1 s rc
  s=$(date +%s)
  (
    chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null 2>&1
    build "$@"
  ) >"build/$preset.build-log" 2>&1
  rc=$?
  echo "$rc $(( $(date +%s) - s ))" >"build/$preset.build-status"
}

# Waits for a background build; false (and counted as a failure) when it failed.
wait_build() {
  local preset=$1 rc secs
  while [ ! -f "build/$preset.build-status" ]; do sleep 1; done
  read -r rc secs <"build/$preset.build-status"
  echo "the $preset tree took ${secs} s to build, beside the stages before this one"
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "build/$preset.build-log"
    echo "build of $preset failed" >&2
    failed=$(( failed + 1 ))
    failures+=("$preset build")
    return 1
  fi
}

rm -f build/*/Testing/all-runs.log build/*.build-status
stage "install"
scripts/install-deps.sh || { echo "installing packages failed"; echo "0 passed, 1 failed"; exit 1; }

stage "tree checks (layers, format of changed lines)"
if scripts/check-tree.sh; then passed=$(( passed + 1 )); else failed=$(( failed + 1 )); failures+=("tree checks"); fi

mkdir -p build
# The optimised tree builds the programs and tools, the instruction counter of the gate (no
# other benchmark) and the unit and comms tests, which run there too: faults that only
# optimisation shows fail there. Without debug information: the same optimised code, built
# and linked in less time. The tsan tree first: its tests come before the optimised tree's.
DEV_OPTIONS=("-DVS_TEST_LABELS=unit;comms" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
# The whole-program runs stay in asan: the program under TSan reports inside uninstrumented Qt
# at shut-down, and the walks through its windows (both languages, settings across two starts,
# a take recovered after a kill) find nothing there that the device roads below do not, at a
# minute and a half of a two-core run. The request-flood run measures gaps between frames,
# which TSan's slow-down makes meaningless. The tsan tree does not build these programs (nor
# the capture and import programs, which only they start).
TSAN_SKIP_PROGRAMS='vexosorbel_e2e_test;capture_e2e_test;harvester_e2e_test;broadcast_flood_e2e_test'
TSAN_SKIP_PROGRAMS+=';compass_e2e_test;translations_e2e_test;settings_e2e_test;takerecovery_e2e_test'
{
  bg_build tsan vs_tests "-DVS_TEST_SKIP=$TSAN_SKIP_PROGRAMS"
  bg_build dev "vs_app codec_icount vs_tests" "${DEV_OPTIONS[@]}"
} &
bg_pid=$!
# An interrupted run takes its background builds with it.
kill_tree() {
  local c
  for c in $(pgrep -P "$1"); do kill_tree "$c"; done
  kill "$1" 2>/dev/null
}
trap 'kill_tree $bg_pid' EXIT

stage "asan build"
if build asan vs_tests; then
  stage "include check (changed files compiled alone)"
  if JOBS=$JOBS scripts/check-includes.sh; then passed=$(( passed + 1 )); else failed=$(( failed + 1 )); failures+=("include check"); fi
  stage "asan tests"
  run_ctest build/asan 0 -LE '^(gl|e2e)$'
  if has_tests build/asan -L '^(gl|e2e)$'; then
    stage "asan gl/e2e tests (Xvfb)"
    if check_gl; then run_ctest build/asan 1 -L '^(gl|e2e)$' -E "$UNSTABLE"; else failed=$(( failed + 1 )); fi
  fi
fi

stage "tsan build (waiting for it)"
if wait_build tsan; then
  stage "tsan tests"
  run_ctest build/tsan 0 -L '^comms$'
  if has_tests build/tsan -L '^e2e$'; then
    # The whole-program calibration walk (a case of a program that also runs here) stays in
    # asan as the other whole-program runs do.
    TSAN_SKIP='BothLinks/CalibrationEndToEnd'
    # By case name where each case is a test, by the programs' filter where a program is.
    GTEST_FILTER="-${TSAN_SKIP//|/.*:}.*" run_ctest build/tsan 1 -L '^e2e$' -E "^($TSAN_SKIP)\\.|$UNSTABLE"
  fi
fi

stage "dev build (waiting for it)"
if wait_build dev; then
  stage "dev tests (unit, comms)"
  run_ctest build/dev 0 -L '^(unit|comms)$'
  if [ -x build/dev/bin/codec_icount ]; then
    stage "instruction-count gate"
    if scripts/icount-gate.sh build/dev; then passed=$(( passed + 1 )); else failed=$(( failed + 1 )); fi
  fi
  stage "install check (an empty prefix, the build tree out of sight)"
  if scripts/check-install.sh build/dev; then
    passed=$(( passed + 1 ))
  else
    failed=$(( failed + 1 )); failures+=("install check")
  fi
fi
wait "$bg_pid" 2>/dev/null
trap - EXIT

# The lines of a failed test's output that tell why, from ctest's full log of its tree.
why_failed() {
  local tree=$1 name=$2
  awk -v t="$name" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && $NF == t { on = 1; n = 0; next }
    on && /^(".*" end time|----------------------------------------------------------)/ { if (n) exit }
    on && /Failure|FAILED|error:|ERROR|Sanitizer|SUMMARY|Segmentation|Abort|Timeout|Assertion|found no|unexpected|\*\*\*/ { k = 6 }
    on && k > 0 { k--; print "    " substr($0, 1, 300); if (++n >= 30) exit }
  ' "$tree/Testing/all-runs.log" 2>/dev/null
}

stage "done"
echo "total: $(( $(date +%s) - t0 )) s"
for f in "${failures[@]}"; do
  echo "failed: $f"
  tree=${f%%: *}
  name=$(sed -E 's/^[^:]*: [0-9]+ - ([^ ]+).*/\1/' <<<"$f")
  [ -d "$tree/Testing" ] && [ "$name" != "$f" ] && why_failed "$tree" "$name"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
