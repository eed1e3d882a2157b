#!/usr/bin/env bash
# Installs a built tree into an empty prefix and checks the result as a user's machine
# would see it, with the build tree out of sight:
# - every file the programs read at run time is there, and no program or library of the
#   prefix is linked to anything in the source or build tree;
# - the desktop entry passes desktop-file-validate, and the recordings' MIME type claims a
#   recording by its first bytes and leaves other ".raw" files alone;
# - Vexo Sorbel, started from <prefix>/bin in Chinese with a fresh home by a user who cannot
#   write the prefix (it is mounted read-only), opens the installed sample where it lies,
#   plays it in its 3D view (the full-screen view changes while it plays and stays still
#   before), imports a card made with sdcardgen through File > Import... (Harvester reads
#   the Chinese translation from the prefix and saves into the user's Motion Files) and
#   exports the sample there; nothing under the prefix changes (a listing of its files with
#   sizes, modes and times before and after).
# The program runs in a network namespace of its own (loopback and a veth pair whose ends
# both stay inside) and a mount namespace
# in which the source and build trees are hidden under empty folders. Where no namespace
# can be made (not root and no user namespaces, e.g. in a chroot), that run is skipped and
# says so; where the prefix cannot be mounted read-only the run goes on with it writable
# and says so (the listing still shows whether the program wrote there).
# Usage: scripts/check-install.sh [TREE]   (default build/dev, built with vs_app)
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;; esac
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
ROOT=$PWD
TREE=$(readlink -f "${1:-build/dev}")
work=$(mktemp -d "${TMPDIR:-/tmp}/vs-install.XXXXXX")
case "$work/" in
  "$ROOT"/* | "$TREE"/*)
    echo "check-install: TMPDIR ($work) lies in the tree the run hides; set TMPDIR outside it" >&2
    rm -rf "$work"
    exit 1
    ;;
esac
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
rc=0
fail() { echo "check-install: $*" >&2; rc=1; }

if ! cmake --install "$TREE" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "check-install: cmake --install $TREE failed (build the vs_app target first)" >&2
  exit 1
fi

# What the programs load at run time, beside themselves and in the shipped-data folder.
id=example.tavrel.VexoSorbel
for f in bin/VexoSorbel bin/Harvester bin/wizard bin/lang/en_us.qm bin/lang/zh_cn.qm \
  bin/Data/IVE/avatar.ive bin/Data/Font/arial.ttf bin/license.html bin/license_zh_cn.html \
  bin/CalibratePosture1.mov bin/CalibratePosture2.mov "bin/Windows Information Bar.wav" \
  "share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw" \
  "share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.xml" \
  "share/applications/$id.desktop" "share/mime/packages/$id.xml" \
  "share/icons/hicolor/scalable/apps/$id.svg" "share/icons/hicolor/64x64/apps/$id.png"; do
  [ -s "$prefix/$f" ] || fail "missing from the prefix: $f"
done

# Nothing installed reaches into the trees, by its run path or by what it resolves to.
while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q 'ELF' || continue
  if readelf -d "$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF -e "$ROOT" -e "$TREE"; then
    fail "$f has a run path into the build: $(readelf -d "$f" | grep -E 'R(UN)?PATH')"
  fi
  deps=$(ldd "$f" 2>&1)
  if grep -q 'not found' <<<"$deps" || grep -qF -e "$ROOT" -e "$TREE" <<<"$deps"; then
    fail "$f does not resolve from the prefix alone:"$'\n'"$(grep -e 'not found' -e "$ROOT" -e "$TREE" <<<"$deps")"
  fi
done < <(find "$prefix/bin" "$prefix/lib" -type f -print0)

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate refused the entry"
else
  fail "desktop-file-validate is missing (package desktop-file-utils; scripts/install-deps.sh installs it)"
fi
grep -q "^Exec=\"$prefix/bin/VexoSorbel\" %f\$" "$prefix/share/applications/$id.desktop" ||
  fail "the entry's Exec does not start $prefix/bin/VexoSorbel"

# The MIME type, in a database of its own beside the system's definitions.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
  mime=$work/mime
  mkdir -p "$mime/share/mime/packages" "$mime/home" "$work/files"
  cp /usr/share/mime/packages/*.xml "$prefix/share/mime/packages/$id.xml" "$mime/share/mime/packages/"
  update-mime-database "$mime/share/mime" 2>/dev/null
  cp "$prefix/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw" "$work/files/take.raw"
  printf 'not a recording, but named like one\n' >"$work/files/other.raw"
  typeof() {
    XDG_DATA_HOME=$mime/home XDG_DATA_DIRS=$mime/share gio info -a standard::content-type "$1" |
      sed -n 's/.*standard::content-type: //p'
  }
  [ "$(typeof "$work/files/take.raw")" = application/x-vexo-recording ] ||
    fail "a recording is typed $(typeof "$work/files/take.raw"), not application/x-vexo-recording"
  [ "$(typeof "$work/files/other.raw")" != application/x-vexo-recording ] ||
    fail "another .raw file is claimed as a recording"
else
  fail "update-mime-database or gio is missing (packages shared-mime-info, libglib2.0-bin)"
fi

# The run from the prefix.
for tool in xdotool import compare xvfb-run unshare ip; do
  if ! command -v "$tool" >/dev/null; then
    fail "$tool is missing for the run from the prefix (scripts/install-deps.sh installs it)"
    exit "$rc"
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  # One virtual display for the run (the script again, with the checks above repeated: cheap).
  if [ -z "${VS_CHECK_INSTALL_XVFB:-}" ] && command -v xvfb-run >/dev/null; then
    VS_CHECK_INSTALL_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 +extension GLX -noreset" "$0" "$TREE"
  fi
  fail "no display for the run from the prefix"
  exit "$rc"
fi
ns=()
if [ "$(id -u)" = 0 ]; then
  unshare --net --mount true 2>/dev/null && ns=(unshare --net --mount)
else
  unshare --user --map-root-user --net --mount true 2>/dev/null && ns=(unshare --user --map-root-user --net --mount)
fi
if [ ${#ns[@]} -eq 0 ]; then
  echo "check-install: no network namespace can be made here: the run from the prefix is skipped" >&2
  [ "$rc" -eq 0 ] && echo "check-install: the install checks passed; the run was skipped"
  exit "$rc"
fi

run=$work/run
mkdir -p "$run/home/.config/Tavrel" "$run/data" "$run/cache" "$run/runtime" "$run/tmp" "$run/card"
chmod 700 "$run/runtime"
# A card to import (the build's own generator: the tree is out of sight in the run) and a
# body-size profile of the user's, which the import asks for.
if ! "$TREE/bin/sdcardgen" --output "$run/card/DCIM/100" --recording Take01 --seconds 3 >/dev/null; then
  fail "sdcardgen could not write a card (build the sdcardgen_tool target)"
  exit "$rc"
fi
mkdir -p "$run/data/Tavrel/Vexo Sorbel/Bodies"
cat >"$run/data/Tavrel/Vexo Sorbel/Bodies/Male170.xml" <<'EOF'
<body name="Male170">
 <desc name="Head" length="15.94"/>
 <desc name="Neck" length="9.47"/>
 <desc name="Body" length="55.84"/>
 <desc name="Shoulder width" length="32"/>
 <desc name="Upper arm" length="26.5"/>
 <desc name="Forearm" length="26"/>
 <desc name="Palm" length="17.5"/>
 <desc name="Hip width" length="18.5"/>
 <desc name="Upper leg" length="41.87"/>
 <desc name="Lower leg" length="41.87"/>
 <desc name="Heel height" length="7.69"/>
 <desc name="Foot length" length="25"/>
</body>
EOF
# Every entry of the prefix with its kind, size, mode, owner and change and modify times.
listing() { (cd "$1" && find . -printf '%p %y %s %m %U %C@ %T@\n' | LC_ALL=C sort); }
listing "$prefix" >"$work/prefix.before"
cat >"$run/home/.config/Tavrel/Vexo.conf" <<EOF
[UILayout3]
EnableWelcomeShow=false
EnableWizardShow=false

[UserTrack]
Languagecurrentlang=zh_cn
EOF
: >"$run/script.txt"
cat >"$run/inner.sh" <<'EOF'
# In the namespaces: loopback up and a veth pair of its own with an address (without one the
# device layer stops the start with a warning), the trees hidden, the program from the prefix.
set -u
ip link set lo up
ip link add vs-host type veth peer name vs-peer &&
  ip addr add 192.0.2.1/24 dev vs-host && ip link set vs-host up && ip link set vs-peer up ||
  echo "no veth pair: the program will warn about its network address" >&2
for d in "$ROOT" "$TREE"; do
  [ -d "$d" ] && mount -t tmpfs -o size=1m vs-hidden "$d"
done
if [ -e "$TREE/bin" ] || [ -e "$ROOT/CMakeLists.txt" ]; then
  echo "the build tree is still in sight" >&2
  exit 1
fi
# The prefix as a user sees a root-owned /usr/local: read-only (the superuser included).
if mount --bind "$PREFIX" "$PREFIX" 2>/dev/null && mount -o remount,bind,ro "$PREFIX" 2>/dev/null; then
  if (: >"$PREFIX/.vs-write-probe") 2>/dev/null; then
    rm -f "$PREFIX/.vs-write-probe"
    echo "run: the read-only prefix can still be written" >&2
    exit 1
  fi
else
  echo "run: the prefix cannot be mounted read-only here; the run goes on with it writable" >&2
fi
export HOME=$RUN/home XDG_CONFIG_HOME=$RUN/home/.config XDG_DATA_HOME=$RUN/data XDG_CACHE_HOME=$RUN/cache \
  XDG_RUNTIME_DIR=$RUN/runtime VEXO_INSTANCE_FOLDER=$RUN/runtime TMPDIR=$RUN/tmp VEXO_TRACE_FILE=$RUN/trace.txt VEXO_TEST_SCRIPT=$RUN/script.txt
unset LocalServerName
cd "$RUN"
sample="$PREFIX/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw"
own="$HOME/Documents/Tavrel/Vexo Sorbel/Motion Files"
"$PREFIX/bin/VexoSorbel" "$sample" >"$RUN/program.log" 2>&1 &
pid=$!
has() { grep -qF -- "$1" "$RUN/trace.txt" 2>/dev/null; }
wait_for() {  # text, seconds
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    has "$1" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
shot() { import -window root "$RUN/$1.png" 2>/dev/null; }
differs() { [ "$(compare -metric AE "$RUN/$1.png" "$RUN/$2.png" null: 2>&1 | cut -d' ' -f1)" != 0 ]; }
result=0
step() { echo "run: $*"; }
if ! wait_for "opened $sample" 60; then
  step "the sample did not open"; result=1
else
  sleep 2
  win=$(xdotool search --name 'Sample_202601010000.raw' | head -n 1)
  # Full screen (the 3D view alone), then still pictures before playing and moving ones after.
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key ctrl+f
  sleep 3
  shot still1; sleep 1; shot still2
  xdotool key ctrl+Up
  sleep 2
  shot play1; sleep 0.5; shot play2
  xdotool key Escape
  if differs still1 still2; then step "the view changed before playing"; result=1; fi
  if ! differs play1 play2; then step "the 3D view did not move while playing"; result=1; fi
  # File > Import... starts Harvester from the prefix, which imports the card's take into the
  # user's Motion Files (the sample's folder is the installation's) and closes.
  printf 'vexo\tprompt\tdirectory\ttr:GuideWidget:File Explore\t%s\nvexo\taction\tFile\ttr:QObject:&Import...\n' \
    "$RUN/card" >>"$RUN/script.txt"
  for a in 'tick\tTake01' next 'profile\tMale170' next next import wait close; do
    printf 'harvester\taction\t%b\n' "$a" >>"$RUN/script.txt"
  done
  if ! wait_for "harvester exit 0" 120; then step "Harvester did not start, import and close"; result=1; fi
  if ! has "harvester language $PREFIX/bin/lang/zh_cn.qm"; then
    step "Harvester was not handed the prefix's Chinese translation"; result=1
  fi
  if has "harvester title Import File"; then step "Harvester's title is not translated"; result=1; fi
  if ! has "harvester import ended ok"; then step "the card's take was not imported"; result=1; fi
  [ -s "$own/Take01.raw" ] || { step "the import is not in the user's Motion Files ($own)"; result=1; }
  shot imported
  # File > Export... proposes the user's Motion Files for the installed sample; Return exports.
  printf 'vexo\taction\tFile\ttr:QObject:E&xport...\n' >>"$RUN/script.txt"
  dialog=
  for ((i = 0; i < 100; i++)); do
    dialog=$(xdotool search --onlyvisible --name '导出设置' 2>/dev/null | head -n 1) && [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    step "the export dialog did not show"; result=1
  else
    sleep 1
    shot export
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Return
    for ((i = 0; i < 300; i++)); do
      ls "$own"/*.bvh >/dev/null 2>&1 && ! xdotool search --onlyvisible --name '导出设置' >/dev/null 2>&1 && break
      sleep 0.2
    done
    sleep 2
    shot exported
    ls "$own"/*.bvh >/dev/null 2>&1 || { step "the export wrote no file into $own"; result=1; }
  fi
fi
kill -TERM "$pid" 2>/dev/null
for ((i = 0; i < 150; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
code=$?
if ! has "exit 0"; then step "the program did not end in order (exit status $code)"; result=1; fi
exit $result
EOF
if ! RUN=$run PREFIX=$prefix ROOT=$ROOT TREE=$TREE "${ns[@]}" bash "$run/inner.sh"; then
  fail "the run from the prefix failed; its trace and output:"
  sed -E 's/^[0-9]+ [0-9]+ //' "$run/trace.txt" 2>/dev/null | tail -n 40 >&2
  tail -n 20 "$run/program.log" >&2
fi
# The run wrote nothing into the prefix, nor changed anything there.
listing "$prefix" >"$work/prefix.after"
if ! diff -u "$work/prefix.before" "$work/prefix.after" >"$work/prefix.diff"; then
  fail "the run changed the prefix:"$'\n'"$(head -n 40 "$work/prefix.diff")"
fi
# VS_KEEP_INSTALL_CHECK=DIR keeps the run's home, trace, log and pictures.
if [ -n "${VS_KEEP_INSTALL_CHECK:-}" ]; then
  cp -r "$run" "$VS_KEEP_INSTALL_CHECK" && echo "check-install: the run's files are kept in $VS_KEEP_INSTALL_CHECK" >&2
fi
[ "$rc" -eq 0 ] && echo "check-install: the install in an empty prefix runs without the build tree"
exit "$rc"
