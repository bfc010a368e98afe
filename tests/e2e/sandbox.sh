#!/usr/bin/env bash
# tests/e2e/sandbox.sh WORKDIR COMMAND...
#
# Runs COMMAND in WORKDIR inside a private mount namespace: /home is a fresh
# tmpfs, and /dev is a private tmpfs holding only the standard nodes plus the
# key device stand-in, bound to the FIFO WORKDIR/keys. The real /home and /dev
# are never written. With SANDBOX_HOME_READ_ONLY=1 the /home tmpfs is
# read-only. Needs root (unshare -m).
set -euo pipefail
work=$(realpath "$1")
shift
[ -p "$work/keys" ] || mkfifo "$work/keys"

inner=$(cat <<'INNER'
set -euo pipefail
work=$1
shift
mount -t tmpfs -o mode=0755 mosaro-home /home
[ "${SANDBOX_HOME_READ_ONLY:-0}" = 1 ] && mount -o remount,ro /home
real=$(mktemp -d)
mount --bind /dev "$real"
mount -t tmpfs -o mode=0755 mosaro-dev /dev
for node in null zero full random urandom tty; do
    if [ -e "$real/$node" ]; then
        touch "/dev/$node"
        mount --bind "$real/$node" "/dev/$node"
    fi
done
mkdir -p /dev/shm /dev/pts
mount -t tmpfs -o mode=1777 mosaro-shm /dev/shm
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
touch /dev/fakeTolmIntGpio_dev
mount --bind "$work/keys" /dev/fakeTolmIntGpio_dev
umount -l "$real"
rmdir "$real"
cd "$work"
exec "$@"
INNER
)
exec unshare --mount --propagation private -- bash -c "$inner" sandbox "$work" "$@"
