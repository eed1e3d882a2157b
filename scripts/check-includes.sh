#!/usr/bin/env bash
# Compiles each source file changed since BASE (default: the commit before HEAD) on its own,
# outside the unity batches, so a file that leans on an include of its batch neighbours
# fails here. A changed header is checked through the source file of the same name.
# Uses a built tree (default build/asan, after its build): each file gets the flags and
# generated headers of the target whose unity batch holds it, and is only parsed
# (-fsyntax-only), so the check costs seconds, not a tree of its own.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail
cd "$(dirname "$0")/.."
BASE=${FORMAT_BASE:-HEAD~1}
TREE=${INCLUDE_TREE:-build/asan}
JOBS=${JOBS:-$(nproc)}

git rev-parse -q --verify "$BASE^{commit}" >/dev/null || exit 0
mapfile -t changed < <(git diff --name-only --diff-filter=d "$BASE" -- '*.cpp' '*.c' '*.h'; git ls-files --others --exclude-standard -- '*.cpp' '*.c' '*.h')
[ ${#changed[@]} -eq 0 ] && exit 0
if [ ! -f "$TREE/compile_commands.json" ]; then
  echo "$TREE has no compile_commands.json: build it first." >&2
  exit 1
fi

log=$TREE/check-includes.log
: >"$log"
python3 - "$TREE" "$JOBS" "$log" "${changed[@]}" <<'PY'
import concurrent.futures, json, os, re, shlex, subprocess, sys
tree, jobs, log, files = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
root = os.getcwd()
want = []
for f in files:
    base, ext = os.path.splitext(f)
    if ext == ".h":
        want += [os.path.join(root, base + e) for e in (".cpp", ".c") if os.path.exists(base + e)]
    else:
        want.append(os.path.join(root, f))
include = re.compile(r'^#include "(.*)"$')
command_of = {}  # source -> (directory, arguments with the source in place of its batch)
for e in json.load(open(os.path.join(tree, "compile_commands.json"))):
    src = os.path.normpath(os.path.join(e["directory"], e["file"]))
    args = shlex.split(e["command"])
    members = [src]
    if "/Unity/unity_" in src:
        with open(src) as u:
            members = [m.group(1) for m in map(include.match, u.read().splitlines()) if m]
    for m in members:
        a = [m if x == e["file"] or x == src else x for x in args]
        out = []
        skip = 0
        for i, x in enumerate(a):
            if skip:
                skip -= 1
                continue
            if x in ("-o", "-MF", "-MT", "-MQ"):
                skip = 1
                continue
            if x in ("-c", "-MD", "-MMD"):
                continue
            # without the shared precompiled header, which would hide a missing include
            if x == "-Xclang" and a[i + 1:i + 2] in (["-include-pch"], ["-include"]):
                skip = 3
                continue
            if x == "-include" and a[i + 1:i + 2] and "cmake_pch" in a[i + 1]:
                skip = 1
                continue
            out.append(x)
        command_of[os.path.normpath(m)] = (e["directory"], out + ["-fsyntax-only"])
checks = []
for w in sorted(set(want)):
    if w in command_of:
        checks.append((w, command_of[w]))
    else:
        print(f"not in {tree}, not checked: {os.path.relpath(w, root)}")
print(f"compiling {len(checks)} changed source files alone")
def run(item):
    src, (directory, args) = item
    p = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    return src, p.returncode, p.stdout + p.stderr
bad = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool, open(log, "a") as out:
    for src, rc, text in pool.map(run, checks):
        if rc != 0:
            bad += 1
            out.write(f"FAILED: {src}\n{text}\n")
            print(f"FAILED: {os.path.relpath(src, root)}")
            print("\n".join([l for l in text.splitlines() if "error:" in l][:10]))
if bad:
    print(f"Source files that do not compile alone (see {log}).")
sys.exit(1 if bad else 0)
PY
