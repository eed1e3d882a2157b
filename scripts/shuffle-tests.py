#!/usr/bin/env python3
"""Runs every test program of a built tree whole, in shuffled order and repeated, the way
ctest runs its single tests (same wrapper, environment and folder), to find tests that
depend on the tests run before them in the same process.

  scripts/shuffle-tests.py build/dev [--repeat 3] [--seeds 1,2] [--jobs 4] [--labels unit,comms]
                                     [--timeout 1800] [--only NAME_REGEX]

Prints one line per program and seed, the failing ones with the tail of their output, and
ends with "N passed, N failed". gl and e2e programs need a display (run it under xvfb-run).
As under ctest, a program marked to run serially runs with nothing beside it (its windows
must not be covered by another program's on the shared display), and programs that share a
resource lock never run at the same time.
"""
import argparse
import concurrent.futures
import json
import re
import subprocess
import sys
import threading


def programs(tree, labels, only):
    out = subprocess.run(["ctest", "--test-dir", tree, "--show-only=json-v1"], capture_output=True, text=True,
                         check=True).stdout
    seen = {}
    for t in json.loads(out)["tests"]:
        cmd = t.get("command") or []
        exe = next((c for c in cmd if c.endswith("_test") or "/bin/" in c and not c.startswith("-")), None)
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        tl = props.get("LABELS", [])
        if labels and not set(tl) & labels:
            continue
        flt = [c for c in cmd if c.startswith("--gtest_filter=")]
        if not flt:
            continue
        base = [c for c in cmd if not c.startswith("--gtest_")]
        key = base[-1]
        if only and not re.search(only, key):
            continue
        if key not in seen:
            locks = props.get("RESOURCE_LOCK", [])
            seen[key] = (base, props.get("WORKING_DIRECTORY", tree), tl, bool(props.get("RUN_SERIAL")),
                         sorted(locks if isinstance(locks, list) else [locks]))
    return seen


# Held shared by every program run, and alone by a serial one: nothing runs beside it.
class Gate:
    def __init__(self):
        self.cond = threading.Condition()
        self.running = 0
        self.serial = False

    def enter(self, serial):
        with self.cond:
            self.cond.wait_for(lambda: not self.serial and (not serial or self.running == 0))
            self.running += 1
            self.serial = serial

    def leave(self):
        with self.cond:
            self.running -= 1
            self.serial = False
            self.cond.notify_all()


def run(base, cwd, seed, repeat, timeout):
    cmd = base + ["--gtest_shuffle", f"--gtest_random_seed={seed}", f"--gtest_repeat={repeat}"]
    try:
        p = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        return -1, (e.stdout or b"").decode(errors="replace") + "\n(timed out)"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tree")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--seeds", default="1")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--labels", default="")
    ap.add_argument("--timeout", type=int, default=1800)
    ap.add_argument("--only", default="")
    a = ap.parse_args()
    labels = set(x for x in a.labels.split(",") if x)
    progs = programs(a.tree, labels, a.only)
    # the serial programs go last: a pool thread waiting on the gate for one holds no other
    jobs = [(k, v, int(s)) for k, v in sorted(progs.items(), key=lambda kv: (kv[1][3], kv[0]))
            for s in a.seeds.split(",")]
    gate = Gate()
    locks = {n: threading.Lock() for v in progs.values() for n in v[4]}

    def guarded(v, seed):
        gate.enter(v[3])
        try:
            held = [locks[n] for n in v[4]]  # sorted by name: taken in one order by all
            for lock in held:
                lock.acquire()
            try:
                return run(v[0], v[1], seed, a.repeat, a.timeout)
            finally:
                for lock in reversed(held):
                    lock.release()
        finally:
            gate.leave()

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        futs = {ex.submit(guarded, v, s): (k, s) for k, v, s in jobs}
        for f in concurrent.futures.as_completed(futs):
            k, s = futs[f]
            rc, text = f.result()
            name = k.rsplit("/", 1)[-1]
            if rc == 0:
                passed += 1
                print(f"ok     {name} seed {s}", flush=True)
            else:
                failed += 1
                bad = sorted(set(re.findall(r"\[  FAILED  \] (\S+)", text)))
                print(f"FAILED {name} seed {s}: {' '.join(bad) or 'exit ' + str(rc)}", flush=True)
                lines = text.splitlines()
                shown = [i for i, l in enumerate(lines) if "Failure" in l or "(timed out)" in l][:6]
                for i in shown:
                    print("\n".join(lines[max(0, i - 3):i + 12]), flush=True)
                if not shown:
                    print("\n".join(lines[-40:]), flush=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
