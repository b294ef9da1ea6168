#!/usr/bin/env bash
# Runs a command as root in a throwaway copy of this machine: private mount,
# PID, IPC and network namespaces whose root is an overlay over / with its
# changes held in memory. What the command installs, the accounts it adds, the
# package database it changes and the processes it starts end with it; the
# host's / is only read. Each call has its own copy and its own loopback,
# so two runs never meet, not even on a port (the checks take the first free
# one below 1024).
#
# usage: throwaway-root.sh probe
#          prints why no such copy can be made here (nothing when it can)
#        throwaway-root.sh [DIR...] -- COMMAND [ARG...]
#          runs COMMAND in the copy, each DIR bound in at its own path
#          (read-write: what the command writes there stays)
set -euo pipefail
self=$(readlink -f "$0")

if [ "${1:-}" = --inside ]; then
  # Now in the new namespaces, where no mount reaches the host.
  scratch=$2
  shift 2
  binds=()
  while [ "$1" != -- ]; do binds+=("$1"); shift; done
  shift
  ip link set lo up
  mount -t tmpfs -o mode=0700 fw-throwaway "$scratch"
  mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
  root=$scratch/root
  mount -t overlay fw-throwaway -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  # What a program leaves in /dev/shm, /run or /tmp stays in the copy too.
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=0755 tmpfs "$root/run"
  mkdir -m 1777 "$root/run/lock"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  for dir in "${binds[@]}"; do
    mkdir -p "$root$dir"
    mount --bind "$dir" "$root$dir"
  done
  exec chroot "$root" /usr/bin/env TMPDIR=/tmp "$@"
fi

why_not() {
  [ "$(id -u)" -eq 0 ] || { echo "it needs root"; return; }
  command -v unshare >/dev/null && command -v chroot >/dev/null && command -v ip >/dev/null ||
    { echo "unshare, chroot or ip is missing"; return; }
  local out
  if ! out=$("$self" -- /bin/true 2>&1); then
    echo "no private mount namespace with an overlay over / can be made here (${out//$'\n'/ })"
  fi
}

if [ "${1:-}" = probe ]; then
  why_not
  exit 0
fi

binds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do binds+=("$(readlink -f "$1")"); shift; done
[ "${1:-}" = -- ] || { echo "usage: throwaway-root.sh [DIR...] -- COMMAND [ARG...]" >&2; exit 2; }
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fw-throwaway.XXXXXX")
trap 'rmdir "$scratch" 2>/dev/null || true' EXIT
status=0
unshare --mount --propagation private --pid --ipc --net --fork -- bash "$self" --inside "$scratch" "${binds[@]}" -- "$@" || status=$?
exit $status
