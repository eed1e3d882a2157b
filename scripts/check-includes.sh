#!/usr/bin/env bash
# Compiles each source file changed since BASE (default: the commit before HEAD) on its own,
# outside the unity batches, so a file that leans on an include of its batch neighbours
# fails here. A changed header is checked through the source file of the same name, and is
# also compiled alone into an object: a function or variable it defines without `inline`
# (a strong symbol of the object) links twice once two files include it, which the unity
# batches hide. ALL_HEADERS=1 checks every header of the tree that way.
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
if [ "${ALL_HEADERS:-0}" = 1 ]; then
  mapfile -t changed < <(git ls-files -- '*.h'; git ls-files --others --exclude-standard -- '*.h')
fi
[ ${#changed[@]} -eq 0 ] && exit 0
if [ ! -f "$TREE/compile_commands.json" ]; then
  echo "$TREE has no compile_commands.json: build it first." >&2
  exit 1
fi

log=$TREE/check-includes.log
: >"$log"
python3 - "$TREE" "$JOBS" "$log" "${changed[@]}" <<'PY'
import concurrent.futures, json, os, re, shlex, shutil, subprocess, sys, tempfile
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
headers = sorted({f for f in files if f.endswith(".h")})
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
if os.environ.get("ALL_HEADERS") != "1":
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

# Each header alone into an object, with the flags of a file that includes it: the source of
# the same name, else the first that includes it by its path. Strong symbols in that object
# are definitions without `inline` (or `static`, or a template): an ODR fault.
by_text = {}
def includers(h):
    for src in sorted(command_of):
        if src not in by_text:
            try:
                with open(src, errors="replace") as f:
                    by_text[src] = f.read()
            except OSError:
                by_text[src] = ""
        if f'#include "{h}"' in by_text[src]:
            yield src
header_checks = []
for h in headers:
    base = os.path.join(root, os.path.splitext(h)[0])
    src = next((base + e for e in (".cpp", ".c") if base + e in command_of), None)
    if src is None:
        src = next(includers(h), None)
    if src is None:
        continue  # no built file includes it: nothing links it
    directory, args = command_of[src]
    header_checks.append((h, directory, args, src))
tmp = tempfile.mkdtemp(prefix="check-headers-")
def run_header(item):
    h, directory, args, src = item
    tu = os.path.join(tmp, h.replace("/", "_") + (".c" if src.endswith(".c") else ".cpp"))
    with open(tu, "w") as f:
        f.write(f'#include "{h}"\n')
    obj = tu + ".o"
    a = [tu if x == src else x for x in args if x != "-fsyntax-only"] + ["-c", "-o", obj]
    p = subprocess.run(a, cwd=directory, capture_output=True, text=True)
    if p.returncode != 0:
        return h, None, p.stdout + p.stderr
    nm = subprocess.run(["nm", "-C", "--defined-only", "-g", obj], capture_output=True, text=True)
    strong = [l.split(" ", 2)[2] for l in nm.stdout.splitlines() if len(l.split(" ", 2)) == 3 and l.split(" ", 2)[1] in "TDBRG"]
    return h, strong, ""
print(f"compiling {len(header_checks)} headers alone into objects")
odr = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool, open(log, "a") as out:
    for h, strong, text in pool.map(run_header, header_checks):
        if strong is None:
            # a header that leans on its includer; the source check above tells about those
            out.write(f"header not compiled alone: {h}\n{text}\n")
        elif strong:
            odr += 1
            print(f"FAILED: {h} defines without inline: " + "; ".join(strong[:5]))
shutil.rmtree(tmp, ignore_errors=True)
if odr:
    print("Headers with definitions that link twice once two files include them: mark them inline.")
sys.exit(1 if bad or odr else 0)
PY
