#!/usr/bin/env bash
# Counts the instructions per record of the codec decode loop under callgrind and
# fails when it is more than 10 % above the committed baseline.
# Usage: icount-gate.sh <build tree> [--print]
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build/dev}
out=$(mktemp -d)
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" \
  --collect-atstart=no --toggle-collect='vs_icount_decode_loop*' \
  "$tree/bin/codec_icount" >"$out/stdout" 2>"$out/stderr"
records=$(grep -E '^records [0-9]+' "$out/stdout" | awk '{print $2}')
ir=$(grep -E '^(summary|totals):' "$out/cg.out" | tail -n 1 | awk '{print $2}')
rm -rf "$out"
if [ -z "$records" ] || [ -z "$ir" ] || [ "$records" -eq 0 ]; then
  echo "icount gate: could not read the callgrind counts" >&2
  exit 1
fi
per=$(( ir / records ))
if [ "${2:-}" = "--print" ]; then echo "$per"; exit 0; fi
base=$(grep -Eo '^[0-9]+' bench/baseline/codec-icount.txt | head -n 1)
limit=$(( base + base / 10 ))
echo "icount gate: $per instructions per record (baseline $base, limit $limit)"
[ "$per" -le "$limit" ]
