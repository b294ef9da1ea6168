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
for tool in sh grep rm chmod; do ln -s "$(command -v $tool)" "$bare/$tool"; done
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
  mkdir -p "$root/etc/fleetwarden" "$root/var/lib/fleetwarden/CfgFile" "$root/var/log/fleetwarden" \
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
  run() { env -i PATH="$path" DPKG_ROOT="$root" sh "$scripts/$1" "$2" || fail "$label: $1 $2 failed"; }

  run postinst configure
  run postinst configure   # a second configure (reinstall) is harmless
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

  run prerm remove
  [ ! -e "$root/etc/systemd/system/multi-user.target.wants/$unit" ] || fail "$label: prerm left the unit enabled"
  run postrm remove
  [ ! -e "$root/etc/systemd/system/$unit" ] || fail "$label: postrm remove left the unit"
  [ -d "$root/etc/fleetwarden" ] && [ -d "$root/var/lib/fleetwarden/CfgFile" ] || fail "$label: remove dropped the data"

  # A unit that starts another installation is not the package's to remove.
  printf '[Service]\nExecStart=/usr/local/sbin/fleetwarden --service\n' >"$root/etc/systemd/system/$unit"
  run prerm remove
  run postrm remove
  [ -f "$root/etc/systemd/system/$unit" ] || fail "$label: the scripts removed another installation's unit"

  run postrm purge
  for dir in etc/fleetwarden var/lib/fleetwarden var/log/fleetwarden; do
    [ ! -e "$root/$dir" ] || fail "$label: purge left $dir"
  done
  [ -d "$root/etc/systemd" ] || fail "$label: purge removed more than its folders"
  # The scripts never stop or reload anything in a root other than /.
  ! grep -qE "^(deb-systemd-invoke|systemctl)" "$calls" || { cat "$calls"; fail "$label: a service was touched in a root"; }
done
echo "maintainer scripts: checked with and without the systemd helpers"
