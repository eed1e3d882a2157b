#!/usr/bin/env bash
# Rewrites the instruction-count baseline from the dev tree (g++). Commit the result deliberately.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target vs_run
per=$(scripts/icount-gate.sh build/dev --print)
printf '%s\n# instructions per decoded record of bench/codec_icount (g++ RelWithDebInfo)\n' "$per" > bench/baseline/codec-icount.txt
echo "baseline: $per instructions per record"
