#!/usr/bin/env bash
# Cheap checks of the tree, run by scripts/test.sh:
# - layers: no file below app/ includes a header of app/, zucore includes nothing of zusdk;
# - format: the lines changed since BASE (default: the commit before HEAD) follow
#   .clang-format. Prints what is wrong and exits 1.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail
cd "$(dirname "$0")/.."
BASE=${FORMAT_BASE:-HEAD~1}
rc=0

# The quick-start guide stand-in is a program of its own on the inter-process channel.
bad=$(git grep -nE '^\s*#\s*include\s+"app/' -- 'zucore/*' 'zusdk/*' 'common/*' 'platform/*' 'stage/*' \
        'external/*' 'sdcard/*' ':!*/fuzz/*' ':!external/wizard/*' 2>/dev/null)
bad+=$(git grep -nE '^\s*#\s*include\s+"zusdk/' -- 'zucore/*' ':!*/fuzz/*' 2>/dev/null)
if [ -n "$bad" ]; then
  echo "Includes against the layers (see ARCHITECTURE.md):"
  echo "$bad"
  rc=1
fi

if git rev-parse -q --verify "$BASE^{commit}" >/dev/null; then
  diff=$(git clang-format --binary "$(command -v clang-format)" --diff "$BASE" -- \
           '*.cpp' '*.h' '*.c' 2>&1)
  case "$diff" in
    ""|*"no modified files to format"*|*"clang-format did not modify any files"*) ;;
    *)
      echo "Changed lines not formatted as .clang-format says (git clang-format $BASE):"
      echo "$diff"
      rc=1
      ;;
  esac
fi
exit $rc
