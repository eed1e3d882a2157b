#!/usr/bin/env bash
# Installs what is missing, builds the dev tree and starts the capture program Vexo Sorbel
# on the user's display with the arguments given (a ".raw" recording is opened). Without
# arguments it opens the sample recording the build makes. Without a display it installs
# and builds all the same, then prints the command that runs it on a virtual display.
# The program's own options: build/dev/bin/VexoSorbel --help.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target vs_app
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built. There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it on a virtual one:" >&2
  printf 'xvfb-run -a scripts/run.sh' >&2
  for a in "$@"; do printf ' %q' "$a" >&2; done
  printf '\n' >&2
  exit 1
fi
if [ "$#" -eq 0 ]; then
  set -- "$PWD/build/dev/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw"
fi
exec build/dev/bin/VexoSorbel "$@"
