#!/usr/bin/env bash
# Installs what is missing, builds the dev tree and runs the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target vs_run
exec build/dev/bin/wirecat --demo "$@"
