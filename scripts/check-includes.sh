#!/usr/bin/env bash
# Compiles each source file changed since BASE (default: the commit before HEAD) on its own,
# outside the unity batches, so a file that leans on an include of its batch neighbours
# fails here. A changed header is checked through the source file of the same name.
# The tree build/plain (g++, no unity, no optimisation) is configured on first use; only
# the objects of the changed files and what they need generated are built.
set -uo pipefail
cd "$(dirname "$0")/.."
BASE=${FORMAT_BASE:-HEAD~1}
TREE=build/plain
JOBS=${JOBS:-$(nproc)}

git rev-parse -q --verify "$BASE^{commit}" >/dev/null || exit 0
mapfile -t changed < <(git diff --name-only --diff-filter=d "$BASE" -- '*.cpp' '*.c' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.c' '*.h')
[ ${#changed[@]} -eq 0 ] && exit 0

if [ ! -f "$TREE/build.ninja" ]; then
  cmake -S . -B "$TREE" -G Ninja -DCMAKE_UNITY_BUILD=OFF -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_C_FLAGS="-O0 -g0" -DCMAKE_CXX_FLAGS="-O0 -g0" -DVS_BENCH=ON >/dev/null || exit 1
fi

mapfile -t objects < <(python3 - "$TREE" "${changed[@]}" <<'PY'
import json, os, sys
tree, files = sys.argv[1], sys.argv[2:]
root = os.getcwd()
want = set()
for f in files:
    base, ext = os.path.splitext(f)
    if ext == ".h":
        for e in (".cpp", ".c"):
            if os.path.exists(base + e):
                want.add(os.path.join(root, base + e))
    else:
        want.add(os.path.join(root, f))
for e in json.load(open(os.path.join(tree, "compile_commands.json"))):
    src = os.path.normpath(os.path.join(e["directory"], e["file"]))
    if src in want:
        out = e.get("output")
        if not out:
            cmd = e["command"].split()
            out = cmd[cmd.index("-o") + 1]
        print(out)
PY
)
[ ${#objects[@]} -eq 0 ] && exit 0
echo "compiling ${#objects[@]} changed source files alone"
ninja -C "$TREE" -j "$JOBS" -k 0 "${objects[@]}" >"$TREE/check-includes.log" 2>&1 && exit 0
grep -E -A3 '^FAILED|error:' "$TREE/check-includes.log" | head -60
echo "Source files that do not compile alone (see $TREE/check-includes.log)."
exit 1
