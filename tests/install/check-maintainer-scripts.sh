#!/usr/bin/env bash
# Runs the package's maintainer scripts against a throwaway root (DPKG_ROOT)
# with adduser, chown and the systemd helpers stubbed: once with only the
# basic tools on PATH (no systemd at all), once with the helpers present.
# usage: check-maintainer-scripts.sh SCRIPT_DIR
set -euo pipefail
scripts=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/fw-scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "maintainer scripts: $*" >&2; exit 1; }

for s in postinst prerm postrm; do
  [ -x "$scripts/$s" ] || fail "$s is missing or not executable"
  sh -n "$scripts/$s" || fail "$s does not parse"
done

unit=Warden_3_2.service
calls=$work/calls.log
# Stubs record their arguments; everything else is the real tool.
stub() { printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$1" "$calls" >"$2/$1"; chmod 755 "$2/$1"; }
bare=$work/bare
mkdir -p "$bare"
for tool in sh grep rm chmod mkdir sed mv; do ln -s "$(command -v $tool)" "$bare/$tool"; done
stub adduser "$bare"
stub chown "$bare"
helpers=$work/helpers
mkdir -p "$helpers"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do stub "$tool" "$helpers"; done

# A root as an installed and configured system leaves it: the folders the
# programs made (too open), a unit -install wrote and enabled, and a unit
# of another installation beside it.
make_root() {
  root=$1
  mkdir -p "$root/etc/fleetwarden" "$root/var/lib/fleetwarden/CfgFile" "$root/var/log/fleetwarden" "$root/run/fleetwarden" \
           "$root/etc/systemd/system/multi-user.target.wants"
  : >"$root/etc/fleetwarden/odbc.ini"
  : >"$root/var/lib/fleetwarden/VxFleetwardenAppData.sqlite"
  : >"$root/var/lib/fleetwarden/CfgFile/02005EA1B2C3.cfg"
  chmod 755 "$root/etc/fleetwarden" "$root/var/lib/fleetwarden"
  chmod 777 "$root/var/log/fleetwarden"
  echo "[Service]" >"$root/etc/systemd/system/$unit"
  echo "ExecStart=/usr/sbin/fleetwarden --service" >>"$root/etc/systemd/system/$unit"
  ln -s "/etc/systemd/system/$unit" "$root/etc/systemd/system/multi-user.target.wants/$unit"
}
mode() { stat -c %a "$1"; }

for path in "$bare" "$helpers:$bare"; do
  label=${path%%:*}
  label=${label##*/}
  root=$work/root-$label
  make_root "$root"
  : >"$calls"
  run() { env -i PATH="$path" DPKG_ROOT="$root" sh "$scripts/$1" "${@:2}" || fail "$label: $* failed"; }

  run postinst configure
  run postinst configure   # a second configure (reinstall) is harmless
  run postinst configure 3.1.0-1   # an upgrade restarts nothing in a root other than /
  grep -qx "adduser --quiet --system --group --home /var/lib/fleetwarden --no-create-home fleetwarden" "$calls" ||
    { cat "$calls"; fail "$label: postinst made no service account"; }
  for f in etc/fleetwarden var/lib/fleetwarden var/log/fleetwarden etc/fleetwarden/odbc.ini \
           var/lib/fleetwarden/VxFleetwardenAppData.sqlite; do
    grep -qx "chown fleetwarden:fleetwarden $root/$f" "$calls" || fail "$label: postinst did not give $f to the account"
  done
  ! grep -q "CfgFile" "$calls" || fail "$label: postinst changed more than its own files"
  [ "$(mode "$root/etc/fleetwarden")$(mode "$root/var/lib/fleetwarden")$(mode "$root/var/log/fleetwarden")" = 700700750 ] ||
    fail "$label: postinst left the folders' modes wrong"

  # A folder replaced by a link is not followed.
  elsewhere=$work/elsewhere-$label
  mkdir -p "$elsewhere" && chmod 755 "$elsewhere"
  rm -rf "$root/var/log/fleetwarden" && ln -s "$elsewhere" "$root/var/log/fleetwarden"
  : >"$calls"
  run postinst configure
  ! grep -q "var/log" "$calls" && [ "$(mode "$elsewhere")" = 755 ] || fail "$label: postinst followed a link"
  rm "$root/var/log/fleetwarden" && mkdir "$root/var/log/fleetwarden"

  # A fresh machine: the state and log folders are made, private and the
  # account's; a link at their name (even one to nowhere) makes nothing.
  rm -rf "$root/var/lib/fleetwarden" "$root/var/log/fleetwarden"
  : >"$calls"
  run postinst configure
  [ "$(mode "$root/var/lib/fleetwarden")$(mode "$root/var/log/fleetwarden")" = 700750 ] ||
    fail "$label: postinst did not make the state and log folders 0700 and 0750"
  for f in var/lib/fleetwarden var/log/fleetwarden; do
    grep -qx "chown fleetwarden:fleetwarden $root/$f" "$calls" || fail "$label: postinst did not give the new $f to the account"
  done
  rm -rf "$root/var/lib/fleetwarden" && ln -s "$work/nowhere-$label" "$root/var/lib/fleetwarden"
  : >"$calls"
  run postinst configure
  [ -L "$root/var/lib/fleetwarden" ] && [ ! -e "$work/nowhere-$label" ] && ! grep -q "$root/var/lib" "$calls" ||
    fail "$label: postinst made a folder through a link"
  rm "$root/var/lib/fleetwarden" && mkdir -p "$root/var/lib/fleetwarden/CfgFile"

  # An upgrade brings a unit an earlier -install wrote (Type=simple) to
  # Type=notify, every other line kept; a first install and another
  # installation's unit are left as they are.
  unit_file=$root/etc/systemd/system/$unit
  printf '[Service]\nType=simple\nExecStart=/usr/sbin/fleetwarden --service\nRestart=on-failure\n' >"$unit_file"
  run postinst configure
  grep -qx 'Type=simple' "$unit_file" || fail "$label: a first configure changed the unit"
  run postinst configure 3.1.0-1 >"$work/said"
  [ "$(cat "$unit_file")" = "$(printf '[Service]\nType=notify\nExecStart=/usr/sbin/fleetwarden --service\nRestart=on-failure')" ] ||
    { cat "$unit_file"; fail "$label: the upgrade did not bring the unit to Type=notify"; }
  [ "$(mode "$unit_file")" = 644 ] || fail "$label: the upgraded unit is not 0644"
  grep -q "Type=notify" "$work/said" || fail "$label: the upgrade did not say it changed the unit"
  [ -z "$(ls -A "$root/etc/systemd/system" | grep -v -x -e "$unit" -e multi-user.target.wants)" ] ||
    fail "$label: the upgrade left a file beside the unit"
  printf '[Service]\nType=simple\nExecStart=/usr/local/sbin/fleetwarden --service\n' >"$unit_file"
  run postinst configure 3.1.0-1 >/dev/null
  grep -qx 'Type=simple' "$unit_file" || fail "$label: the upgrade changed another installation's unit"
  printf '[Service]\nExecStart=/usr/sbin/fleetwarden --service\n' >"$unit_file"

  run prerm remove
  [ ! -e "$root/etc/systemd/system/multi-user.target.wants/$unit" ] || fail "$label: prerm left the unit enabled"
  : >"$root/run/fleetwarden/Warden_3_2.pid"
  run postrm remove
  [ ! -e "$root/etc/systemd/system/$unit" ] || fail "$label: postrm remove left the unit"
  [ ! -e "$root/run/fleetwarden/Warden_3_2.pid" ] || fail "$label: postrm remove left the runner's pid file"
  [ -d "$root/etc/fleetwarden" ] && [ -d "$root/var/lib/fleetwarden/CfgFile" ] || fail "$label: remove dropped the data"

  # A unit that starts another installation is not the package's to remove.
  printf '[Service]\nExecStart=/usr/local/sbin/fleetwarden --service\n' >"$root/etc/systemd/system/$unit"
  run prerm remove
  run postrm remove
  [ -f "$root/etc/systemd/system/$unit" ] || fail "$label: the scripts removed another installation's unit"

  run postrm purge
  for dir in etc/fleetwarden var/lib/fleetwarden var/log/fleetwarden run/fleetwarden; do
    [ ! -e "$root/$dir" ] || fail "$label: purge left $dir"
  done
  [ -d "$root/etc/systemd" ] || fail "$label: purge removed more than its folders"
  # The scripts never stop or reload anything in a root other than /.
  ! grep -qE "^(deb-systemd-invoke|systemctl)" "$calls" || { cat "$calls"; fail "$label: a service was touched in a root"; }
done

# An upgrade (configure with the old version) restarts a running server in
# the real root only. Each case runs the postinst in a mount namespace of
# its own, chrooted into a throwaway / that shares only /usr (read-only) and
# /dev/null with this machine, so no service or file of it is touched.
namespace=()
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  namespace=(unshare --mount)
elif unshare --map-root-user --mount true 2>/dev/null; then
  namespace=(unshare --map-root-user --mount)
fi
if [ ${#namespace[@]} -eq 0 ]; then
  echo "maintainer scripts: the upgrade restart is not checked: no mount namespace can be made here"
  echo "maintainer scripts: checked with and without the systemd helpers"
  exit 0
fi
# With restart_fails=yes the server does not start again: the starters fail
# with its line, and the postinst must pass it on and still succeed.
upgrade() { # name init(systemd|runner) unit(ours|other|none) pidfile(yes|no) expected-call postinst-args...
  local name=$1 init=$2 unit_kind=$3 pidfile=$4 expected=$5
  shift 5
  local top=$work/upgrade-$name
  mkdir -p "$top/usr" "$top/dev" "$top/etc/systemd/system" "$top/run" "$top/var/lib" "$top/var/log" "$top/stubs"
  : >"$top/dev/null"
  for link in bin lib lib64 sbin; do ln -s "usr/$link" "$top/$link"; done
  [ "$init" = systemd ] && mkdir -p "$top/run/systemd/system"
  case $unit_kind in
    ours) printf '[Service]\nExecStart=/usr/sbin/fleetwarden --service\n' >"$top/etc/systemd/system/$unit" ;;
    simple) printf '[Service]\nType=simple\nExecStart=/usr/sbin/fleetwarden --service\n' >"$top/etc/systemd/system/$unit" ;;
    other) printf '[Service]\nExecStart=/usr/local/sbin/fleetwarden --service\n' >"$top/etc/systemd/system/$unit" ;;
  esac
  if [ "$pidfile" = yes ]; then mkdir -p "$top/run/fleetwarden" && echo "1 1" >"$top/run/fleetwarden/Warden_3_2.pid"; fi
  for tool in adduser chown chmod deb-systemd-invoke systemctl fleetwarden; do
    printf '#!/bin/sh\necho "%s $*" >>/calls.log\n' "$tool" >"$top/stubs/$tool"
    chmod 755 "$top/stubs/$tool"
  done
  local line="[0xC0000014] Unable to open database"
  if [ "${restart_fails:-}" = yes ]; then
    printf 'case "$*" in -start) echo "Fleetwarden Network 3.2[9]: [0xC0000011] Failed to start the service, ErrorCode:3 (it ended before it was ready, with exit code 1: %s)." >&2; exit 1 ;; esac\n' \
      "$line" >>"$top/stubs/fleetwarden"
    echo 'exit 1' >>"$top/stubs/deb-systemd-invoke"
    printf 'case "$*" in "show -p StatusText --value "*) echo "%s" ;; esac\n' "$line" >>"$top/stubs/systemctl"
  fi
  cp "$scripts/postinst" "$top/postinst"
  : >"$top/calls.log"
  "${namespace[@]}" sh -c 'top=$1; shift
    mount --bind /usr "$top/usr" && mount -o remount,bind,ro "$top/usr" && mount --bind /dev/null "$top/dev/null" &&
      exec chroot "$top" /usr/bin/env -i PATH=/stubs:/usr/bin:/usr/sbin sh /postinst "$@"' sh "$top" "$@" 2>"$top/said" ||
    { cat "$top/said"; fail "upgrade $name: postinst $* failed"; }
  local calls
  calls=$(grep -E '^(deb-systemd-invoke|systemctl|fleetwarden) ' "$top/calls.log" || true)
  [ "$calls" = "$expected" ] || { cat "$top/calls.log"; fail "upgrade $name: expected '$expected', the postinst ran '$calls'"; }
  if [ "${restart_fails:-}" = yes ]; then
    grep -qF "$line" "$top/said" || { cat "$top/said"; fail "upgrade $name: the server's line was not passed on"; }
  fi
}
upgrade systemd-upgrade systemd ours no "deb-systemd-invoke try-restart $unit" configure 3.1.0-1
upgrade systemd-first-install systemd ours no "" configure
upgrade systemd-other-installation systemd other no "" configure 3.1.0-1
upgrade systemd-not-installed systemd none no "" configure 3.1.0-1
upgrade systemd-upgrade-simple-unit systemd simple no "systemctl --system daemon-reload
deb-systemd-invoke try-restart $unit" configure 3.1.0-1
upgrade runner-upgrade runner ours yes "fleetwarden -stop_wait
fleetwarden -start" configure 3.1.0-1
upgrade runner-not-started runner ours no "" configure 3.1.0-1
upgrade runner-first-install runner ours yes "" configure
restart_fails=yes upgrade systemd-restart-fails systemd ours no "deb-systemd-invoke try-restart $unit
systemctl show -p StatusText --value $unit" configure 3.1.0-1
restart_fails=yes upgrade runner-restart-fails runner ours yes "fleetwarden -stop_wait
fleetwarden -start" configure 3.1.0-1
echo "maintainer scripts: checked with and without the systemd helpers, and the restart on upgrade"
