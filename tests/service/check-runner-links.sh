#!/usr/bin/env bash
# As root on the installed system's paths, the runner gives the state and
# log folders to the account its unit names. A link planted at either folder
# is refused with its reason: nothing starts and the link's target keeps its
# owner and mode. Each case runs `fleetwarden -start` in a mount namespace of
# its own, chrooted into a throwaway / that shares only /usr (read-only),
# /dev/null, /proc and the program with this machine.
# usage: check-runner-links.sh FLEETWARDEN_PROGRAM
set -euo pipefail
program=$1
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "runner links: skipped: needs root and a mount namespace"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/fw-runner-links.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "runner links: $*" >&2; exit 1; }

refuses_link() { # folder-with-the-link other-folder existing|dangling
  local linked=$1 other=$2 kind=$3
  local top=$work/${linked//\//-}-$kind
  mkdir -p "$top/usr" "$top/dev" "$top/proc" "$top/etc/systemd/system" "$top/run" "$top/var/lib" "$top/var/log" \
           "$top/$other" "$top/target"
  : >"$top/dev/null"
  : >"$top/fleetwarden"
  for link in bin lib lib64 sbin; do ln -s "usr/$link" "$top/$link"; done
  cp /etc/ld.so.cache "$top/etc/"
  printf 'root:x:0:0::/root:/bin/sh\nfwguard:x:4242:4242::/nonexistent:/usr/sbin/nologin\n' >"$top/etc/passwd"
  printf 'root:x:0:\nfwguard:x:4242:\n' >"$top/etc/group"
  printf '[Service]\nExecStart=/usr/bin/true\nUser=fwguard\nGroup=fwguard\n' >"$top/etc/systemd/system/Warden_3_2.service"
  chown 1234:1234 "$top/target"
  chmod 0755 "$top/target"
  if [ "$kind" = dangling ]; then ln -s /missing "$top/$linked"; else ln -s /target "$top/$linked"; fi

  local code=0
  unshare --mount sh -c 'top=$1 program=$2
    mount --bind /usr "$top/usr" && mount -o remount,bind,ro "$top/usr" && mount --bind /dev/null "$top/dev/null" &&
      mount --bind "$program" "$top/fleetwarden" && mount -t proc proc "$top/proc" &&
      exec chroot "$top" /usr/bin/env -i PATH=/usr/bin:/usr/sbin /fleetwarden -start' sh "$top" "$program" \
    >"$top.out" 2>"$top.err" || code=$?

  local expected="[0xC0000011] Failed to start the service, ErrorCode:40 (/$linked is a symbolic link, which is not followed)."
  [ "$code" = 1 ] || { cat "$top.out" "$top.err"; fail "$linked ($kind): -start ended with $code, not 1"; }
  grep -qF "$expected" "$top.err" || { cat "$top.out" "$top.err"; fail "$linked ($kind): no refusal '$expected'"; }
  [ ! -e "$top/run/fleetwarden/Warden_3_2.pid" ] || fail "$linked: the service was started"
  [ -z "$(ls -A "$top/target")" ] || fail "$linked: something was made through the link: $(ls -A "$top/target")"
  [ ! -e "$top/missing" ] || fail "$linked: the dangling link's target was made"
  [ "$(stat -c %u:%g:%a "$top/target")" = 1234:1234:755 ] ||
    fail "$linked: the link's target was changed to $(stat -c %u:%g:%a "$top/target")"
  [ -L "$top/$linked" ] || fail "$linked: the link was replaced"
}

for kind in existing dangling; do
  refuses_link var/lib/fleetwarden var/log/fleetwarden $kind
  refuses_link var/log/fleetwarden var/lib/fleetwarden $kind
done
echo "runner links: a link at the state folder and at the log folder, to a folder or to nothing, is refused and left alone"
