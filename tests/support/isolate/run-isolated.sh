#!/bin/sh
# Runs a test program with pseudo-terminals and serial-port lock files of its own: a private
# mount namespace with a new devpts instance (its own /dev/ptmx and numbers) and an empty
# lock folder, both gone when the test ends, so tests running side by side never meet each
# other's terminals or locks and a killed test leaves no stale lock. Needs root and
# unshare(1); elsewhere (or with VS_NO_ISOLATION=1) the test runs as it is, and the
# pseudo-terminal claims of the test peers keep numbers apart.
if [ "${VS_NO_ISOLATION:-0}" != 1 ] && [ -z "${VS_ISOLATED:-}" ] && [ "$(id -u)" = 0 ] &&
   unshare --mount --propagation private true 2>/dev/null; then
  export VS_ISOLATED=1
  exec unshare --mount --propagation private sh -c '
    { mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts &&
      mount --bind /dev/pts/ptmx /dev/ptmx &&
      mount -t tmpfs -o mode=1777 tmpfs "$(readlink -f /var/lock)"; } ||
      echo "run-isolated: no private terminals; the test runs beside the others" >&2
    exec "$@"' run-isolated "$@"
fi
exec "$@"
