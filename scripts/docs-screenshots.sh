#!/usr/bin/env bash
# Takes the pictures of docs/user-guide.md: starts the dev tree's Vexo Sorbel on a virtual
# display (1280x800) with a fresh home, opens the sample, and grabs the main window, the
# export and settings dialogs, "Equipment list", the troubleshooting wizard and Harvester's
# import wizard into docs/images/. The program
# runs in a network namespace of its own (loopback and a veth pair, both ends inside):
# root, or a user namespace where the machine allows one.
#   scripts/docs-screenshots.sh [OUTPUT_DIR]    (default docs/images; build vs_app first)
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$(readlink -f "${1:-docs/images}")
BIN=$ROOT/build/dev/bin
[ -x "$BIN/VexoSorbel" ] && [ -x "$BIN/sdcardgen" ] || {
  echo "build the programs first: cmake --build --preset dev --target vs_app" >&2
  exit 1
}
if [ -z "${VS_SHOTS_INNER:-}" ]; then
  if [ "$(id -u)" = 0 ]; then ns=(unshare --net); else ns=(unshare --user --map-root-user --net); fi
  # shellcheck disable=SC2016
  exec "${ns[@]}" env VS_SHOTS_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24 +extension GLX -noreset" \
    "$0" "$OUT"
fi

ip link set lo up
ip link add vs-host type veth peer name vs-peer && ip addr add 192.0.2.1/24 dev vs-host &&
  ip link set vs-host up && ip link set vs-peer up
run=$(mktemp -d "${TMPDIR:-/tmp}/vs-shots.XXXXXX")
trap 'kill "$pid" "$hub" 2>/dev/null; wait; rm -rf "$run"' EXIT
mkdir -p "$OUT" "$run/home/.config/Tavrel" "$run/data" "$run/cache" "$run/runtime" "$run/tmp"
chmod 700 "$run/runtime"
"$BIN/sdcardgen" --output "$run/card/DCIM/100" --recording Take01 --seconds 5 >/dev/null
cp "$ROOT/build/dev/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000".* "$run/"
cat >"$run/home/.config/Tavrel/Vexo.conf" <<EOF
[UILayout3]
EnableWelcomeShow=false
EnableWizardShow=false
EOF
: >"$run/script.txt"
# A simulated hub, so that "Equipment list" lists one.
mkfifo "$run/hub.in"
"$BIN/hubsim" --family kova --pty --performer <"$run/hub.in" >"$run/hub.out" 2>&1 &
hub=$!
exec 3>"$run/hub.in"
for ((i = 0; i < 50; i++)); do grep -q '^PTY ' "$run/hub.out" && break; sleep 0.1; done
export VEXO_EXTRA_SERIAL_PORTS
VEXO_EXTRA_SERIAL_PORTS=$(sed -n 's/^PTY //p' "$run/hub.out")
export HOME=$run/home XDG_CONFIG_HOME=$run/home/.config XDG_DATA_HOME=$run/data XDG_CACHE_HOME=$run/cache \
  XDG_RUNTIME_DIR=$run/runtime VEXO_INSTANCE_FOLDER=$run/runtime TMPDIR=$run/tmp VEXO_TRACE_FILE=$run/trace.txt VEXO_TEST_SCRIPT=$run/script.txt
unset LocalServerName
"$BIN/VexoSorbel" "$run/Sample_202601010000.raw" >"$run/program.log" 2>&1 &
pid=$!

wait_for() {  # trace text, seconds
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    grep -qF -- "$1" "$run/trace.txt" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "docs-screenshots: waited in vain for \"$1\"" >&2
  tail -n 20 "$run/program.log" >&2
  exit 1
}
window() {  # title, seconds
  local i w
  for ((i = 0; i < $2 * 5; i++)); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  echo "docs-screenshots: no window \"$1\"" >&2
  exit 1
}
grab() {  # window, file
  sleep 1.5
  import -window "$1" "$OUT/$2"
  echo "wrote $OUT/$2"
}
act() { printf '%s\n' "$@" >>"$run/script.txt"; }

wait_for "opened $run/Sample_202601010000.raw" 60
main=$(window 'Sample_202601010000.raw - Vexo Sorbel' 30)
# The size of a maximised window on this screen (there is no window manager), then a frame
# in the middle of the walk.
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800
sleep 1
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+Up
sleep 2
xdotool key ctrl+Up
grab "$main" main-window.png

act $'vexo\taction\tFile\tE&xport...'
dialog=$(window 'Export Settings' 20)
grab "$dialog" export-dialog.png
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape

act $'vexo\taction\tFile\tSe&ttings...'
dialog=$(window 'Settings' 20)
grab "$dialog" settings.png
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape

xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key ctrl+1
dialog=$(window 'Equipment list' 20)
grab "$dialog" equipment-list.png
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape

act $'vexo\taction\tHelp\ttr:QObject:&Troubleshooting...'
dialog=$(window '^Troubleshooting' 20)
grab "$dialog" troubleshooting.png
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape

act $'vexo\tprompt\tdirectory\ttr:GuideWidget:File Explore\t'"$run/card" $'vexo\taction\tFile\ttr:QObject:&Import...'
wait_for "harvester wizard shown" 60
dialog=$(window 'Import File' 20)
grab "$dialog" harvester.png
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape
wait_for "harvester exit" 30

kill -TERM "$pid"
wait "$pid" || true
