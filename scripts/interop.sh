#!/usr/bin/env bash
# Checks the exported files against other programs where they are installed (not part of
# the test suite or CI): Blender's BVH importer reads the Biovision and processed BVH files
# of the export runs with 59 bones and their frame counts, and Blender's BVH exporter is
# timed against the processed-BVH path of bench_export. Without Blender it says so and ends.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BLENDER=${BLENDER:-$(command -v blender || true)}
if [ -z "$BLENDER" ]; then
  echo "interop: Blender is not installed (apt-get install blender); skipped"
  exit 0
fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target export_dialog_test bench_export -j "${JOBS:-3}" || exit 1
KEEP=$(mktemp -d)
trap 'rm -rf "$KEEP"' EXIT
export VS_EXPORT_KEEP=$KEEP
QT_QPA_PLATFORM=offscreen build/dev/bin/export_dialog_test \
  --gtest_filter='ExportRun.SolversBvhOfARange:ExportRun.ProcessedBvhWithTposeFramesHoldsTheFramesTheSolverSent:ExportRun.FbxFilesHoldTheSolversSkeletonWithOneKeyPerFrame' \
  >"$KEEP/run.log" 2>&1 || { cat "$KEEP/run.log"; exit 1; }

blender_py() {
  "$BLENDER" -b --factory-startup --python "$ROOT/tools/interop/blender_bvh_check.py" -- "$@" 2>&1 | grep -E '^(blender_|expected|unknown)'
  return "${PIPESTATUS[0]}"
}

status=0
for f in "$KEEP"/*.bvh; do
  frames=$(sed -n 's/^Frames: *\([0-9]*\).*/\1/p' "$f" | head -n 1)
  blender_py check "$f" 59 "$frames" || status=1
done

# Blender's FBX importer on the binary FBX files (100 frames of the solver's 59 joints).
for f in "$KEEP"/*.fbx; do
  [ -e "$f" ] || continue
  frame_time=$(sed -n 's/^Frame Time: *\([0-9.]*\).*/\1/p' "$(ls "$KEEP"/*.bvh | head -n 1)" | head -n 1)
  blender_py fbx "$f" 59 100 "$frame_time" || status=1
done

# Blender's BVH exporter against ours, on the same 59-joint skeleton and frames.
sample=$(ls "$KEEP"/*.bvh | head -n 1)
blender_rate=$(blender_py export-rate "$sample" | sed -n 's/^blender_export_frames_per_s //p')
ours=$(build/dev/bin/bench_export --benchmark_filter='BM_ProcessedPath/59/10000' --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["processed_frames/s"])')
if [ -n "$blender_rate" ] && [ -n "$ours" ]; then
  python3 -c "print('processed BVH path / Blender BVH exporter: %.1fx (goal >= 20x)' % ($ours / $blender_rate))"
fi
exit $status
