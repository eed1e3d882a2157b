#!/usr/bin/env bash
# A long export checked as the tests check short ones (not part of the test suite or CI):
# the sample tool makes a recording of eight actors and ten minutes, every export type is run
# over the whole of it through the export dialog, and each file is read back by Assimp (or
# strictly, where no outside reader exists) and compared with what the solver sent.
# ACTORS and TAKE_SECONDS change the recording; the files are made in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
ACTORS=${ACTORS:-8}
SECONDS_LONG=${TAKE_SECONDS:-600}
cmake --preset dev >/dev/null
cmake --build --preset dev --target export_dialog_test samplerec_tool -j "${JOBS:-3}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "export-check: making $ACTORS actors of $SECONDS_LONG s"
build/dev/bin/samplerec --output "$WORK/Long_$ACTORS.raw" --actors "$ACTORS" --seconds "$SECONDS_LONG" >/dev/null
echo "export-check: exporting every type and reading it back"
start=$(date +%s)
# The export runs the whole program's solver road, which needs a network of its own.
VS_READBACK_RECORDING="$WORK/Long_$ACTORS.raw" VS_EXPORT_WAIT_S=3600 QT_QPA_PLATFORM=offscreen \
  tests/support/isolate/run-isolated.sh build/dev/bin/export_dialog_test \
  --gtest_filter='ReadBackTable.AGivenRecordingReadsBackAsTheSolverSentIt' >"$WORK/run.log" 2>&1 ||
  { grep -E 'Failure|Expected|Which|trace' -A3 "$WORK/run.log" | head -n 80; exit 1; }
# A case that skipped (no network namespace, no recording) checked nothing.
if ! grep -q '^\[  PASSED  \] 1 test' "$WORK/run.log"; then
  grep -E 'Skipped|SKIPPED' -A2 "$WORK/run.log" | head -n 20
  echo "export-check: the read-back did not run" >&2
  exit 1
fi
echo "export-check: every type read back as the solver sent it ($(($(date +%s) - start)) s)"
