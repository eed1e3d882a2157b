#!/usr/bin/env bash
# The stage render benchmark of this tree beside osgviewer (drawing the stage's own scene
# file) and beside the same benchmark of an older build, taking turns on the same pinned
# CPUs, for several actor counts. Prints the medians of CPU time per frame (all threads).
#
#   bench/stage_render/compare.sh [-o OLD_BIN_DIR] [-c CPUS] [-r ROUNDS] [-n "1 4 8 16"] [-f FRAMES]
#
# OLD_BIN_DIR holds bench_stage_render (and its Data/) of the older build, e.g. one made by
#   mkdir -p build/old && git archive COMMIT | tar -x -C build/old &&
#   (cd build/old && cmake --preset dev && cmake --build --preset dev --target bench_stage_render stage_data)
# and then passed as build/old/build/dev/bin. Runs under a display (xvfb-run when none).
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
cd "$(dirname "$0")/../.."
new=build/dev/bin
old=""
cpus=2,3
rounds=3
counts="1 4 8 16"
frames=300
while getopts "o:c:r:n:f:" opt; do
  case $opt in
    o) old=$OPTARG ;;
    c) cpus=$OPTARG ;;
    r) rounds=$OPTARG ;;
    n) counts=$OPTARG ;;
    f) frames=$OPTARG ;;
    *) exit 2 ;;
  esac
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
ncpu=$(awk -F, '{print NF}' <<<"$cpus")
# Both builds and osgviewer run with this tree's preload that keeps every thread on the
# given CPUs: an OSG viewer otherwise pins its main thread to CPU 0 (older builds do).
keep=$PWD/$new/libstage_render_keep_cpus.so
[ -r "$keep" ] || { echo "compare.sh: $keep missing (build bench_stage_render)" >&2; exit 1; }
run() {  # dir actors [extra args]: prints the benchmark's report
  local dir=$1 actors=$2
  shift 2
  (cd "$dir" && LD_PRELOAD=$keep taskset -c "$cpus" ./bench_stage_render --cpus "$ncpu" --actors "$actors" \
    --frames "$frames" "$@" 2>/dev/null)
}
field() {  # report label: the first number after the label
  grep "$2" <<<"$1" | head -n 1 | sed -E "s/.*$2[^0-9-]*([0-9.]+).*/\1/"
}
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "n/a"; else print v[int((NR + 1) / 2)]}'; }

printf '%-7s %12s %12s %10s %12s %10s %8s %9s\n' actors "stage ms" "viewer ms" "/viewer" "old ms" "new/old" draws vertices
for n in $counts; do
  stage=() viewer=() older=() draws="" vertices=""
  for ((r = 0; r < rounds; ++r)); do
    out=$(run "$new" "$n")
    stage+=("$(field "$out" "stage CPU per frame:")")
    v=$(field "$out" "osgviewer CPU per frame:")
    [ -n "$v" ] && viewer+=("$v")
    draws=$(grep -o 'draws: stage [0-9]*' <<<"$out" | grep -o '[0-9]*$')
    vertices=$(grep -o 'vertices: stage [0-9]*' <<<"$out" | grep -o '[0-9]*$')
    if [ -n "$old" ]; then
      out=$(run "$old" "$n" --no-reference)
      older+=("$(field "$out" "stage CPU per frame:")")
    fi
  done
  s=$(printf '%s\n' "${stage[@]}" | median)
  v=$( ((${#viewer[@]})) && printf '%s\n' "${viewer[@]}" | median || echo n/a)
  o=$( ((${#older[@]})) && printf '%s\n' "${older[@]}" | median || echo n/a)
  rv=$(awk -v a="$s" -v b="$v" 'BEGIN { if (b + 0 > 0) printf "%.3f", a / b; else print "n/a" }')
  ro=$(awk -v a="$s" -v b="$o" 'BEGIN { if (b + 0 > 0) printf "%.3f", a / b; else print "n/a" }')
  printf '%-7s %12s %12s %10s %12s %10s %8s %9s\n' "$n" "$s" "$v" "$rv" "$o" "$ro" "$draws" "$vertices"
done
echo "(CPU time per frame, all threads, medians of $rounds turns; CPUs $cpus; $frames frames each)"
