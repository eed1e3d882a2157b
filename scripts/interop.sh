#!/usr/bin/env bash
# Checks the exported files against other programs where they are installed (not part of
# the test suite or CI): Blender's BVH importer reads the Biovision and processed BVH files
# of the export runs with 59 bones and their frame counts; the BVH and binary FBX files of
# the read-back table play at their recording's rate over their frames in Blender, and the
# processed BVH of a recording with a prop puts the left hand where the solver's BVH does;
# Blender's BVH exporter is timed against the processed-BVH path of bench_export. Without
# Blender it says so and ends.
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
QT_QPA_PLATFORM=offscreen tests/support/isolate/run-isolated.sh build/dev/bin/export_dialog_test \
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

# The read-back table's files: "<hz>_<first>-<last>_<type index>_<file>", types 0
# (solver BVH), 1 (biped), 2 (processed BVH) and 5 (binary FBX); Blender reads no ascii FBX.
TABLE=$KEEP/table
mkdir -p "$TABLE"
VS_EXPORT_KEEP=$TABLE QT_QPA_PLATFORM=offscreen tests/support/isolate/run-isolated.sh build/dev/bin/export_dialog_test \
  --gtest_filter='ReadBackTable.EveryTypeOfEveryRecordingReadsBackAsTheSolverSentIt' >"$KEEP/table.log" 2>&1 ||
  { cat "$KEEP/table.log"; exit 1; }
for f in "$TABLE"/*_[0125]_*.bvh "$TABLE"/*_5_*.fbx; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  hz=${name%%_*}
  range=$(echo "$name" | cut -d_ -f2)
  frames=$((${range#*-} - ${range%-*} + 1))
  blender_py rate "$f" "$hz" "$frames" || status=1
done
for f in "$TABLE"/*_2_Prop_*.bvh; do
  [ -e "$f" ] || continue
  solver=$(echo "$f" | sed 's/_2_Prop_/_0_Prop_/')
  mid=$(blender_py bone-at "$f" LeftHand 45 | sed -n 's/^blender_bone_at //p')
  want=$(blender_py bone-at "$solver" LeftHand 45 | sed -n 's/^blender_bone_at //p')
  echo "blender_prop_left_hand processed=($mid) solver=($want)"
  python3 -c "import sys; a=[float(x) for x in '$mid'.split()]; b=[float(x) for x in '$want'.split()];
sys.exit(0 if len(a)==3 and len(b)==3 and max(abs(x-y) for x,y in zip(a,b)) < 0.1 else 1)" || status=1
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
