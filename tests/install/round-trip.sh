#!/usr/bin/env bash
# The package as an administrator gets it, run by check-install.sh inside a
# throwaway copy of the machine (throwaway-root.sh): apt-get install, the
# README's first-installation steps, the server running as its account and
# managing a unit, reinstalls and purges, with SQLite and with PostgreSQL.
# Everything it installs, adds or starts ends with the copy.
# usage: round-trip.sh DEB SERVER_INFO_PROGRAM INSTALL_CLIENT_PROGRAM WORK_DIR WARDEN_PORT TRAP_PORT
set -euo pipefail
deb=$1
info=$2
client=$3
work=$4
warden_port=$5
trap_port=$6
server_pid=
pg_dir=
pg_bin=
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$pg_dir" ]; then
    (cd / && runuser -u postgres -- "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1) || true
  fi
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/server-control.sh"

status=$(dpkg-query -W -f='${db:Status-Status}' fleetwarden 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != not-installed ] || [ -e /etc/fleetwarden ] || [ -e /var/lib/fleetwarden ] ||
   [ -e /var/log/fleetwarden ] || [ -e /etc/systemd/system/Warden_3_2.service ]; then
  echo "install: the apt-get install/purge round trip skipped: this machine has a fleetwarden installation of its own"
  echo "install: staged install, installed server and package checked"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install failed"; }
getent passwd fleetwarden >/dev/null || fail "postinst made no service account"
# Without systemd, -install makes the account itself.
if [ ! -d /run/systemd/system ]; then
  userdel fleetwarden && { groupdel fleetwarden 2>/dev/null || true; }
fi
/usr/sbin/fleetwarden -install >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-install of the package failed"; }
if [ ! -d /run/systemd/system ]; then
  grep -q "systemd is not running here: fleetwarden -start runs the service with the program's own runner" "$work/svc.log" ||
    { cat "$work/svc.log"; fail "-install without systemd did not point to the runner"; }
fi
getent passwd fleetwarden >/dev/null || fail "-install made no service account"
[ -L /etc/systemd/system/multi-user.target.wants/Warden_3_2.service ] || fail "-install did not enable Warden_3_2.service"
/usr/sbin/fleetwarden-dbsetup --example-types >"$work/dbsetup.log" 2>&1 || { cat "$work/dbsetup.log"; fail "dbsetup --example-types failed"; }
printf '%s\n' "round-trip-pw" | /usr/bin/fleetwarden-config --user roundtrip --password-stdin \
  --warden-port "$warden_port" --trap-port "$trap_port" >"$work/config.log" 2>&1 || { cat "$work/config.log"; fail "fleetwarden-config as root failed"; }
foreign=$(find /etc/fleetwarden /var/lib/fleetwarden ! -user fleetwarden -print)
[ -z "$foreign" ] || fail "files the service account does not own: $foreign"
[ "$(stat -c %a /etc/fleetwarden)" = 700 ] || fail "/etc/fleetwarden is not 0700"
# The ports below 1024 show the server holds CAP_NET_BIND_SERVICE.
read -r low_warden low_trap < <(python3 -c '
import socket
def free(kind):
    for port in range(700, 1024):
        s = socket.socket(type=kind)
        try:
            s.bind(("127.0.0.1", port))
            return port
        except OSError:
            pass
        finally:
            s.close()
print(free(socket.SOCK_STREAM), free(socket.SOCK_DGRAM))')
warden_port=$low_warden
/usr/bin/fleetwarden-config --warden-port "$warden_port" --trap-port "$low_trap" >"$work/config.log" 2>&1 ||
  { cat "$work/config.log"; fail "fleetwarden-config could not set the low ports"; }
# The README's way to run it in a terminal as its account, right after the
# first steps (the package made the state and log folders): the command
# exactly as the installed README prints it, run as an administrator's
# shell would run it.
readme_setpriv=$(awk '/^```/ {block = 0} block && /^setpriv / {take = 1} take {print; if (!/\\$/) exit} /^```sh/ {block = 1}' \
  /usr/share/doc/fleetwarden/README.md)
[ -n "$readme_setpriv" ] || fail "the installed README prints no setpriv command"
start_server sh -c "exec $readme_setpriv"
printf '%s\n' "round-trip-pw" | "$client" 127.0.0.1 "$warden_port" roundtrip product:1 unit:classic >"$work/client.log" 2>&1 ||
  { cat "$work/client.log" "$work/server.log"; fail "the packaged server did not manage a unit"; }
stop_server

# The service as -start runs it (systemd, or the program's own runner): as
# its account with the one capability; what it creates is the account's.
service_pid() {
  if [ -d /run/systemd/system ]; then systemctl show -p MainPID --value Warden_3_2.service
  else awk 'NR == 1 {print $1}' /run/fleetwarden/Warden_3_2.pid 2>/dev/null; fi
}
wait_answer() {
  for _ in $(seq 150); do
    if answer=$("$info" 127.0.0.1 "$warden_port" 2>/dev/null); then return 0; fi
    sleep 0.1
  done
  cat /var/log/fleetwarden/Warden_3_2.log 2>/dev/null || true
  fail "the service $1 did not answer GetWardenServerInfo"
}
rm -rf /var/lib/fleetwarden/CfgFile /var/lib/fleetwarden/Hierarchies /var/lib/fleetwarden/Filters /var/log/fleetwarden/TrapLog
grep -qx "Type=notify" /etc/systemd/system/Warden_3_2.service || fail "the unit -install wrote is not Type=notify"
/usr/sbin/fleetwarden -start >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-start of the package failed"; }
# -start (and systemctl start) return once the server serves.
answer=$("$info" 127.0.0.1 "$warden_port") || { cat /var/log/fleetwarden/Warden_3_2.log 2>/dev/null || true; fail "-start returned before the service answered GetWardenServerInfo"; }
first=$(service_pid)
[ -n "$first" ] && [ "$first" != 0 ] || fail "no process of the started service"
[ "$(ps -o user= -p "$first")" = fleetwarden ] || fail "the service runs as $(ps -o user= -p "$first")"
grep -qx "CapEff:	0000000000000400" "/proc/$first/status" || { grep Cap "/proc/$first/status"; fail "the service's capabilities are not CAP_NET_BIND_SERVICE alone"; }
for made in /var/lib/fleetwarden/CfgFile /var/lib/fleetwarden/Hierarchies /var/lib/fleetwarden/Filters /var/log/fleetwarden/TrapLog; do
  [ "$(stat -c %U "$made")" = fleetwarden ] || fail "$made, made by the service, belongs to $(stat -c %U "$made")"
done
printf '%s\n' "round-trip-pw" | "$client" 127.0.0.1 "$warden_port" roundtrip unit:gen5 >"$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "the started service did not manage a unit"; }
# Installing the package over a running server restarts it.
apt-get -o DPkg::Lock::Timeout=600 install -y -q --reinstall --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install over the running server failed"; }
wait_answer "restarted by the upgrade"
second=$(service_pid)
[ -n "$second" ] && [ "$second" != 0 ] && [ "$second" != "$first" ] || fail "the upgrade did not restart the running server"
/usr/sbin/fleetwarden -stop_wait >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-stop_wait of the package failed"; }

# A kept machine key put back after a purge and reinstall, in the README's
# order and with its commands as printed: the logins of the new set-up work.
cp -p /etc/fleetwarden/machine.key /root/fleetwarden-machine.key
apt-get -o DPkg::Lock::Timeout=600 purge -y -q fleetwarden >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install after the purge failed"; }
readme_key=$(awk '/^```/ {block = 0} block && /^install .*machine\.key/ {print prev; print} block {prev = $0} /^```sh/ {block = 1}' \
  /usr/share/doc/fleetwarden/README.md)
[ "$(printf '%s\n' "$readme_key" | wc -l)" = 2 ] || fail "the installed README prints no way to put the machine key back"
sh -ec "$readme_key" || fail "the README's commands putting the machine key back failed"
cmp -s /etc/fleetwarden/machine.key /root/fleetwarden-machine.key || fail "the README's commands did not put the key back"
/usr/sbin/fleetwarden-dbsetup --example-types >"$work/dbsetup.log" 2>&1 || { cat "$work/dbsetup.log"; fail "dbsetup after the purge failed"; }
printf '%s\n' "restored-key-pw" | /usr/bin/fleetwarden-config --user restored --password-stdin \
  --warden-port "$warden_port" --trap-port "$low_trap" >"$work/config.log" 2>&1 || { cat "$work/config.log"; fail "fleetwarden-config after the purge failed"; }
cmp -s /etc/fleetwarden/machine.key /root/fleetwarden-machine.key || fail "the set-up replaced the restored machine key"
/usr/sbin/fleetwarden -install >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-install after the purge failed"; }
if [ -d /run/systemd/system ]; then systemctl start Warden_3_2.service; else /usr/sbin/fleetwarden -start >"$work/svc.log" 2>&1; fi ||
  { cat "$work/svc.log"; fail "the start after the purge failed"; }
printf '%s\n' "restored-key-pw" | "$client" 127.0.0.1 "$warden_port" restored product:1 >"$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "no login after the kept key was put back as the README says"; }
! grep -q "login settings cannot be read" /var/log/fleetwarden/Warden_3_2.log 2>/dev/null ||
  fail "the server cannot read the login settings after the README's key restore"

# Data sources in PostgreSQL, on a throwaway cluster of this check's own with
# a role that logs in by password over TCP, so each account that connects
# needs its .pgpass: the first set-up with --postgresql, an upgrade after
# which the server cannot start again, and the README's reinstall after a
# purge, its commands as printed.
pg_bin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || fail "no PostgreSQL server under /usr/lib/postgresql (scripts/setup.sh installs it)"
pg() { (cd / && runuser -u postgres -- "$pg_bin/$1" "${@:2}") >>"$work/pg.log" 2>&1 || { cat "$work/pg.log"; fail "$1 failed"; }; }
pg_dir=$(mktemp -d /tmp/fw-pg-XXXXXX)
chown postgres:postgres "$pg_dir"
pg initdb -D "$pg_dir/data" -U postgres -E UTF8 --locale=C --auth-local=trust --auth-host=scram-sha-256
pg_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pg pg_ctl -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
  -o "-k $pg_dir -p $pg_port -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off" start
pg psql -h "$pg_dir" -p "$pg_port" -U postgres -q -c "CREATE ROLE fwcheck LOGIN PASSWORD 'fw-check-pg'"
pg createdb -h "$pg_dir" -p "$pg_port" -U postgres -O fwcheck fwcheck_app
pg createdb -h "$pg_dir" -p "$pg_port" -U postgres -O fwcheck fwcheck_user
export PGPASSFILE=$work/admin.pgpass
echo "127.0.0.1:$pg_port:*:fwcheck:fw-check-pg" >"$PGPASSFILE"
chmod 600 "$PGPASSFILE"
service_start() {
  if [ -d /run/systemd/system ]; then systemctl start Warden_3_2.service; else /usr/sbin/fleetwarden -start >"$work/svc.log" 2>&1; fi ||
    { cat "$work/svc.log" /var/log/fleetwarden/Warden_3_2.log 2>/dev/null || true; fail "the start $1 failed"; }
}
/usr/sbin/fleetwarden -stop_wait >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-stop_wait before PostgreSQL failed"; }
/usr/sbin/fleetwarden-dbsetup --postgresql "127.0.0.1:$pg_port" fwcheck_app fwcheck_user fwcheck --example-types \
  >"$work/dbsetup.log" 2>&1 || { cat "$work/dbsetup.log"; fail "dbsetup --postgresql failed"; }
install -m 0600 -o fleetwarden -g fleetwarden "$PGPASSFILE" /var/lib/fleetwarden/.pgpass
service_start "on PostgreSQL"
printf '%s\n' "restored-key-pw" | "$client" 127.0.0.1 "$warden_port" restored product:1 >"$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "no login with the data sources in PostgreSQL"; }

# An upgrade over a server that cannot start again (its .pgpass moved
# aside): the failure is said with the server's own line, and the package
# is installed all the same.
mv /var/lib/fleetwarden/.pgpass "$work/service.pgpass"
apt-get -o DPkg::Lock::Timeout=600 install -y -q --reinstall --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install over a server that cannot start again failed"; }
grep -q "Unable to open database" "$work/apt.log" || { cat "$work/apt.log"; fail "the upgrade did not say why the server did not start again"; }
[ "$(dpkg-query -W -f='${db:Status-Status}' fleetwarden)" = installed ] || fail "the upgrade left the package not installed"
mv "$work/service.pgpass" /var/lib/fleetwarden/.pgpass
service_start "after the failed restart"

# The README's reinstall: its copies kept, the purge, the package again,
# its steps in its order with the placeholders filled in, the ports set as
# an administrator sets them, then its start command.
readme_block() { # the sh block of the installed README that holds $1
  awk -v want="$1" '/^```sh/ {block = 1; text = ""; next} /^```/ {if (block && index(text, want)) {printf "%s", text; exit} block = 0; next}
                    block {text = text $0 "\n"}' /usr/share/doc/fleetwarden/README.md
}
keep=$(readme_block "cp -p /var/lib/fleetwarden/.pgpass")
restore=$(readme_block "fleetwarden-dbsetup --postgresql HOST[:PORT]")
[ -n "$keep" ] && [ -n "$restore" ] || fail "the installed README prints no reinstall steps for PostgreSQL"
sh -ec "$keep" || fail "the README's commands keeping the copies failed"
apt-get -o DPkg::Lock::Timeout=600 purge -y -q fleetwarden >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install after the purge failed"; }
restore=$(printf '%s\n' "$restore" | sed -e "s/HOST\[:PORT\]/127.0.0.1:$pg_port/" -e "s/ APPDB / fwcheck_app /" \
  -e "s/ USERDB / fwcheck_user /" -e "s/ ROLE / fwcheck /" -e "s/--user NAME /--user reinstalled /")
start_line=$(printf '%s\n' "$restore" | tail -n 1)
case $start_line in "systemctl start Warden_3_2.service "*"# without systemd: fleetwarden -start") ;;
  *) fail "the README's reinstall steps do not end with the start: $start_line" ;; esac
PASSWORD=reinstalled-pw sh -ec "$(printf '%s\n' "$restore" | sed '$d')" >"$work/reinstall.log" 2>&1 ||
  { cat "$work/reinstall.log"; fail "the README's reinstall steps failed"; }
/usr/bin/fleetwarden-config --warden-port "$warden_port" --trap-port "$low_trap" >"$work/config.log" 2>&1 ||
  { cat "$work/config.log"; fail "fleetwarden-config could not set the ports again"; }
if [ -d /run/systemd/system ]; then start_line=${start_line%%#*}; else start_line=${start_line##*without systemd: }; fi
sh -ec "$start_line" >"$work/svc.log" 2>&1 ||
  { cat "$work/svc.log" /var/log/fleetwarden/Warden_3_2.log 2>/dev/null || true; fail "the README's start after the reinstall failed"; }
printf '%s\n' "reinstalled-pw" | "$client" 127.0.0.1 "$warden_port" reinstalled product:1 >"$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "no login after the README's reinstall with PostgreSQL"; }
! grep -qE "cannot be read and are left unset|login settings cannot be read" /var/log/fleetwarden/Warden_3_2.log 2>/dev/null ||
  { cat /var/log/fleetwarden/Warden_3_2.log; fail "the reinstalled server cannot read what PostgreSQL kept"; }

rm -f /root/fleetwarden-machine.key /root/fleetwarden.pgpass
/usr/sbin/fleetwarden -stop_wait >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-stop_wait after the purge failed"; }
apt-get -o DPkg::Lock::Timeout=600 purge -y -q fleetwarden >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
for left in /etc/systemd/system/Warden_3_2.service /etc/systemd/system/multi-user.target.wants/Warden_3_2.service \
            /etc/fleetwarden /var/lib/fleetwarden /var/log/fleetwarden /run/fleetwarden /usr/sbin/fleetwarden; do
  [ ! -e "$left" ] && [ ! -L "$left" ] || fail "apt-get purge left $left"
done
echo "install: staged install, installed server, package and its install/purge round trip checked"
