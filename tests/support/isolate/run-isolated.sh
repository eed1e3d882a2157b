#!/bin/sh
# Runs a test program in namespaces of its own, so that nothing it does reaches the machine or
# the tests running beside it:
# - a private mount namespace with a new devpts instance (its own /dev/ptmx and numbers) and
#   an empty lock folder, both gone when the test ends, so tests running side by side never
#   meet each other's terminals or locks and a killed test leaves no stale lock;
# - a network namespace of its own with loopback and one veth pair whose two ends both stay
#   inside ("vsthost" with VS_OWN_HOST_ADDRESS, "vstpeer" without an address): a program that
#   binds the first usable interface binds "vsthost", and its broadcasts end at "vstpeer".
# Needs root and unshare(1), and the ip tool for the network. Each part that cannot be had is
# left out with a note: in a chroot "/" is no mount point unless its folder was bind-mounted
# onto itself before entering, and the mount tree cannot be made private ("cannot change root
# filesystem propagation"), so the test keeps the machine's terminals and lock folder (the
# pseudo-terminal claims of the test peers keep numbers apart) and still gets its network; it
# makes no mount of its own there, since one would reach the machine's mount tree when that
# is shared. Without a network of its own (not
# root, no ip tool, VS_NO_ISOLATION=1) the tests that would start the program's UDP road skip
# (tests/support/isolate/ownnetwork.h).
VS_OWN_HOST_ADDRESS=10.215.0.1
if [ "${VS_NO_ISOLATION:-0}" != 1 ] && [ -z "${VS_ISOLATED:-}" ] && [ "$(id -u)" = 0 ] &&
   command -v unshare >/dev/null 2>&1; then
  mnt= net= part=none
  if unshare --mount --propagation private true 2>/dev/null; then
    mnt="--mount --propagation private"
    part=mnt
  else
    why=
    grep -q '^[0-9]* [0-9]* [0-9:]* [^ ]* / ' /proc/self/mountinfo 2>/dev/null ||
      why=' ("/" is no mount point: a chroot whose folder is not mounted onto itself)'
    echo "run-isolated: no private mount namespace$why; the test shares the machine's terminals and lock folder" >&2
  fi
  if command -v ip >/dev/null 2>&1 && unshare --net true 2>/dev/null; then
    net=--net
    export VS_OWN_HOST_ADDRESS
  else
    echo "run-isolated: no network namespace (no ip tool, or unshare --net failed)" >&2
  fi
  if [ -n "$mnt$net" ]; then
    export VS_ISOLATED=1
    # shellcheck disable=SC2086
    exec unshare $mnt $net sh -c '
      if [ "$1" = mnt ]; then
        # what the process mounts stays in its own namespace (tests/support/smallfs)
        export VS_OWN_MOUNTS=1
        { mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts &&
          mount --bind /dev/pts/ptmx /dev/ptmx &&
          mount -t tmpfs -o mode=1777 tmpfs "$(readlink -f /var/lock)"; } ||
          echo "run-isolated: no private terminals; the test runs beside the others" >&2
      fi
      shift
      if [ -n "${VS_OWN_HOST_ADDRESS:-}" ]; then
        { ip link set lo up &&
          ip link add vsthost type veth peer name vstpeer &&
          ip addr add "$VS_OWN_HOST_ADDRESS/24" dev vsthost &&
          ip link set vstpeer up && ip link set vsthost up; } ||
          echo "run-isolated: no test interface in the own network namespace" >&2
        # the two ends carry traffic once both have their carrier
        i=0
        while [ $i -lt 100 ] && ! ip link show vsthost 2>/dev/null | grep -q LOWER_UP; do
          sleep 0.02
          i=$((i + 1))
        done
      fi
      exec "$@"' run-isolated "$part" "$@"
  fi
fi
exec "$@"
