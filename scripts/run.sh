#!/usr/bin/env bash
# Installs what is missing, builds the dev tree and runs the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target vs_run
# Main job: a simulated Kova hub on a pseudo-terminal, opened as a serial device with its
# command helper; it prints the results and the per-sensor rates and stops the capture on
# exit. "scripts/run.sh --demo" still runs the codec demo.
if [ "${1:-}" = "--demo" ]; then
  exec build/dev/bin/wirecat "$@"
fi
out=$(mktemp)
build/dev/bin/hubsim --family kova --pty --sensors 1-17 --rate 120 --hub-version 1.0.2.0 \
  --fail loss=5 --seed 7 >"$out" 2>&1 &
hub=$!
trap 'kill "$hub" 2>/dev/null || true; wait "$hub" 2>/dev/null || true; rm -f "$out"' EXIT
path=
for _ in $(seq 1 100); do
  path=$(sed -n 's/^PTY //p' "$out" | head -n 1)
  [ -n "$path" ] && break
  sleep 0.05
done
if [ -z "$path" ]; then
  echo "hubsim did not start:" >&2
  cat "$out" >&2
  exit 1
fi
echo "hubsim: Kova hub with 17 sensors at 120 Hz on $path"
rc=0
build/dev/bin/devicedemo --port "$path" --seconds 5 "$@" || rc=$?
kill -INT "$hub" 2>/dev/null || true
wait "$hub" 2>/dev/null || true
echo "--- hubsim log"
cat "$out"
exit $rc
