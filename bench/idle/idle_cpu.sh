#!/usr/bin/env bash
# CPU and wake-ups of the capture program at rest: nothing open, its window shown. Starts the
# program (a fresh home folder, so that nothing is reopened, without the welcome dialog and
# the quick-start guide, whose animation plays), lets it settle, then samples the
# CPU time of all its threads over a stretch of wall time and prints it as a share of one
# core (goal: under 3 %), and how often its threads woke up (their voluntary context
# switches: each is a sleep that ended), in all and for the GUI thread (goal: at most 2 a
# second each). As root it runs in a network namespace of its own with one dummy network
# interface (a veth pair), so that its hub search stays on the machine.
#
#   bench/idle/idle_cpu.sh [-b PROGRAM] [-c CPUS] [-s SETTLE_SECONDS] [-t SAMPLE_SECONDS]
#                          [-r RECORDING.raw] [-p]
#
# -r opens that recording (it opens paused) before the sample; -p plugs a simulated Kova hub
# (hubsim on a pseudo-terminal, offered through VEXO_EXTRA_SERIAL_PORTS) that the program
# lists and leaves unconnected, as after a disconnect (Ctrl+2).
#
# Without a display it runs itself under xvfb-run with a window manager when one is there.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$PWD/build/dev/bin/VexoSorbel
cpus=""
settle=20
sample=10
recording=""
plug=""
while getopts "b:c:s:t:r:p" opt; do
  case $opt in
    b) program=$OPTARG ;;
    c) cpus=$OPTARG ;;
    s) settle=$OPTARG ;;
    t) sample=$OPTARG ;;
    r) recording=$(realpath "$OPTARG") ;;
    p) plug=1 ;;
    *) exit 2 ;;
  esac
done
hubsim=$PWD/build/dev/bin/hubsim
if [ -n "$plug" ] && [ ! -x "$hubsim" ]; then
  echo "idle_cpu: $hubsim not built (cmake --build --preset dev --target hubsim_cli)" >&2
  exit 1
fi
if [ ! -x "$program" ]; then
  echo "idle_cpu: $program not built (cmake --build --preset dev --target vs_run)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  VS_IDLE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
if [ -n "${VS_IDLE_OWN_DISPLAY:-}" ] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
fi
home=$(mktemp -d)
log=$home/program.log
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  [ -n "${pid:-}" ] && wait "$pid" 2>/dev/null || true
  [ -n "${hub:-}" ] && kill "$hub" 2>/dev/null || true
  [ -n "${hub:-}" ] && wait "$hub" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# a temp folder of its own too: the single-instance lock lives there, and another running
# copy of the program would otherwise refuse the start
run=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
     XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp")
mkdir -p "$home/run" "$home/tmp" "$home/.config/Tavrel" && chmod 700 "$home/run"
# no welcome dialog and no quick-start guide: their search animation is something playing
printf '[UILayout3]\nEnableWelcomeShow=false\nEnableWizardShow=false\n' >"$home/.config/Tavrel/Vexo.conf"
if [ -n "$plug" ]; then
  # the hub's standard input stays open (and silent) through a pipe of our own
  mkfifo "$home/hubin"
  "$hubsim" --family kova --pty --quiet <"$home/hubin" >"$home/hub.log" 2>&1 &
  hub=$!
  exec 9>"$home/hubin"
  for _ in $(seq 100); do
    grep -q '^PTY ' "$home/hub.log" 2>/dev/null && break
    sleep 0.1
  done
  pty=$(awk '/^PTY / {print $2; exit}' "$home/hub.log")
  if [ -z "$pty" ]; then
    echo "idle_cpu: hubsim served no pseudo-terminal; its output:" >&2
    cat "$home/hub.log" >&2
    exit 1
  fi
  run+=(VEXO_EXTRA_SERIAL_PORTS="$pty")
fi
[ -n "$cpus" ] && run=(taskset -c "$cpus" "${run[@]}")
args=()
if [ -n "$recording" ]; then
  # a copy in a folder of its own: the program watches the folder of what it opened, and
  # a busy folder (/tmp) would wake it for others' files
  mkdir -p "$home/take"
  cp "$recording" "$home/take/"
  [ -f "${recording%.*}.xml" ] && cp "${recording%.*}.xml" "$home/take/"
  args=("$home/take/$(basename "$recording")")
fi
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  # the program's own network: loopback and a veth pair
  netns='ip link set lo up && ip link add vsidle0 type veth peer name vsidle1 && ip addr add 10.213.99.1/24 dev vsidle0 && ip link set vsidle0 up && ip link set vsidle1 up && exec "$@"'
  unshare -n sh -c "$netns" sh "${run[@]}" "$program" "${args[@]}" >"$log" 2>&1 &
else
  "${run[@]}" "$program" "${args[@]}" >"$log" 2>&1 &
fi
launcher=$!
# the program itself (unshare and sh exec into it)
pid=$launcher
sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "idle_cpu: the program ended during start-up; its output:" >&2
  cat "$log" >&2
  exit 1
fi
# WM_CLASS is ("VexoSorbel", "Vexo Sorbel"): the instance part is the program's file name,
# the class part its application name, so the window is found by the instance part
if command -v xdotool >/dev/null && ! xdotool search --onlyvisible --classname '^VexoSorbel$' >/dev/null 2>&1; then
  echo "idle_cpu: the program's main window is not shown" >&2
fi
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# voluntary context switches: of the GUI thread (the thread whose id is the process's) and
# per thread (threads come and go: a thread that ended during the sample is not counted,
# one that began is counted whole)
perThread() {
  for t in /proc/"$pid"/task/*; do
    awk -v t="${t##*/}" '/^voluntary_ctxt_switches/ {print t, $2}' "$t/status" 2>/dev/null
  done
}
guiWakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/task/$pid/status"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
perThread >"$home/wake0"
g0=$(guiWakeups)
w0=$(date +%s.%N)
sleep "$sample"
t1=$(ticks)
perThread >"$home/wake1"
g1=$(guiWakeups)
w1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v c="${cpus:-any}" 'BEGIN {
  pct = 100 * (b - a) / hz / (w1 - w0)
  printf "idle program: %.2f %% of one core over %.1f s (all threads; CPUs %s) - goal < 3 %%: %s\n",
         pct, w1 - w0, c, pct < 3 ? "met" : "not met"
}'
woken=$(awk 'NR == FNR {before[$1] = $2; next} {n += $2 - ($1 in before ? before[$1] : 0)} END {print n + 0}' \
  "$home/wake0" "$home/wake1")
awk -v all="$woken" -v ga="$g0" -v gb="$g1" -v w0="$w0" -v w1="$w1" 'BEGIN {
  all = all / (w1 - w0); gui = (gb - ga) / (w1 - w0)
  printf "idle program: %.1f wake-ups a second of the GUI thread, %.1f of all threads - goal <= 2 each: %s\n",
         gui, all, gui <= 2 && all <= 2 ? "met" : "not met"
}'
