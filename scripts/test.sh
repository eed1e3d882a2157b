#!/usr/bin/env bash
# Installs, builds the dev, asan and tsan trees and runs the whole suite:
# every test in asan (fuzz smoke included), the threaded tests in tsan, the
# instruction-count gate in dev. Ends with one "N passed, N failed" line.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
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

# run_ctest <tree> <xvfb:0|1> <ctest args...>
run_ctest() {
  local tree=$1 x=$2; shift 2
  local log; log=$(mktemp)
  if [ "$x" = 1 ]; then
    "${XVFB[@]}" ctest --test-dir "$tree" -j "$JOBS" --output-on-failure --timeout 600 --no-tests=ignore "$@" 2>&1 | tee "$log"
  else
    ctest --test-dir "$tree" -j "$JOBS" --output-on-failure --timeout 600 --no-tests=ignore "$@" 2>&1 | tee "$log"
  fi
  local rc=${PIPESTATUS[0]}
  # each ctest run replaces LastTest.log: keep them all for the failure excerpts at the end
  cat "$tree/Testing/Temporary/LastTest.log" >>"$tree/Testing/all-runs.log" 2>/dev/null
  count_ctest "$log"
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
  if ! cmake --preset "$preset" "$@" >/dev/null || ! cmake --build --preset "$preset" --target $targets -j "$JOBS"; then
    echo "build of $preset failed" >&2
    failed=$(( failed + 1 ))
    return 1
  fi
}

rm -f build/*/Testing/all-runs.log
stage "install"
scripts/install-deps.sh || { echo "installing packages failed"; echo "0 passed, 1 failed"; exit 1; }

stage "tree checks (layers, format of changed lines)"
if scripts/check-tree.sh; then passed=$(( passed + 1 )); else failed=$(( failed + 1 )); failures+=("tree checks"); fi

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

stage "tsan build"
if build tsan vs_tests; then
  stage "tsan tests"
  run_ctest build/tsan 0 -L '^comms$'
  if has_tests build/tsan -L '^e2e$'; then
    # The whole-program runs stay in asan: the program under TSan reports inside
    # uninstrumented Qt at shut-down. The request-flood run measures gaps between frames,
    # which TSan's slow-down makes meaningless.
    run_ctest build/tsan 1 -L '^e2e$' -E "^(VexoE2E|CaptureEndToEnd|HarvesterEndToEnd|BroadcastFlood|BothLinks/CalibrationEndToEnd|CompassEndToEnd)\\.|$UNSTABLE"
  fi
fi

stage "dev build"
# The optimised tree builds what the program runs and the unit and comms tests, which run
# here too: faults that only optimisation shows fail here.
# Without debug information: the same optimised code, built and linked in less time.
if build dev "vs_run vs_tests" "-DVS_TEST_LABELS=unit;comms" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"; then
  stage "dev tests (unit, comms)"
  run_ctest build/dev 0 -L '^(unit|comms)$'
  if [ -x build/dev/bin/codec_icount ]; then
    stage "instruction-count gate"
    if scripts/icount-gate.sh build/dev; then passed=$(( passed + 1 )); else failed=$(( failed + 1 )); fi
  fi
fi

# The lines of a failed test's output that tell why, from ctest's full log of its tree.
why_failed() {
  local tree=$1 name=$2
  awk -v t="$name" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && $NF == t { on = 1; n = 0; next }
    on && /^(".*" end time|----------------------------------------------------------)/ { if (n) exit }
    on && /Failure|error:|ERROR|Sanitizer|SUMMARY|Segmentation|Abort|Timeout|Assertion|found no|unexpected|\*\*\*/ { k = 6 }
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
