#!/usr/bin/env bash
# Installs the build into a staging folder and checks the installed system:
# every program runs, the data files are in their places, the installed
# server starts on a fresh root made from the installed scripts and answers,
# -install names the installed program, and the Debian package lists the
# files and the dependencies.
# usage: check-install.sh BUILD_DIR SERVER_INFO_PROGRAM
set -euo pipefail
build=$1
info=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/fw-install.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install: $*" >&2; exit 1; }

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }
usr=$stage/usr

for p in sbin/fleetwarden sbin/fleetwarden-dbsetup bin/fleetwarden-client bin/fleetwarden-config bin/fwnexport; do
  [ -x "$usr/$p" ] || fail "$p is not installed"
done
"$usr/sbin/fleetwarden" -help >/dev/null || fail "fleetwarden -help did not exit 0"
for p in sbin/fleetwarden-dbsetup bin/fleetwarden-client bin/fleetwarden-config bin/fwnexport; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$usr/$p" --help >"$work/help.txt" 2>&1 || { cat "$work/help.txt"; fail "$p --help did not exit 0"; }
  grep -q "usage" "$work/help.txt" || fail "$p --help printed no usage"
done

data=$usr/share/fleetwarden
for f in mibs/VANTRELIX-DEMO-MIB.txt mibs/SNMPv2-SMI.txt StyleSheets/Sip2TgxStyleSheet.xsl \
         DefaultCfgFile/SnmpGenericTemplate.xml sql/sqlite/appdata.sql sql/sqlite/userdata.sql \
         sql/postgresql/appdata.sql sql/postgresql/userdata.sql; do
  [ -f "$data/$f" ] || fail "$f is not installed in share/fleetwarden"
done
[ -z "$(find "$data" -name 'demo-*')" ] || fail "demo rows are installed"
[ -f "$usr/share/doc/fleetwarden/README.md" ] || fail "the README is not installed"

# Two free ports: the interface (TCP) and the traps (UDP).
read -r warden_port trap_port < <(python3 -c '
import socket
t = socket.socket(); t.bind(("127.0.0.1", 0))
u = socket.socket(type=socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0))
print(t.getsockname()[1], u.getsockname()[1])')

# A fresh root with no read-only data of its own: the installed programs
# take the SQL scripts, MIB modules and style sheet from the installation.
root=$work/root
mkdir -p "$root"
"$usr/sbin/fleetwarden-dbsetup" --root "$root" >"$work/dbsetup.log" 2>&1 || { cat "$work/dbsetup.log"; fail "dbsetup failed"; }
printf '%s\n' "install-check-pw" | "$usr/bin/fleetwarden-config" --root "$root" --user installcheck --password-stdin \
  --warden-port "$warden_port" --trap-port "$trap_port" >"$work/config.log" 2>&1 || { cat "$work/config.log"; fail "fleetwarden-config failed"; }

"$usr/sbin/fleetwarden" --root "$root" -console >"$work/server.log" 2>&1 &
server_pid=$!
answer=
for _ in $(seq 150); do
  if answer=$("$info" 127.0.0.1 "$warden_port" 2>/dev/null); then break; fi
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; fail "the installed server stopped"; }
  answer=
  sleep 0.1
done
[ -n "$answer" ] || { cat "$work/server.log"; fail "the installed server did not answer GetWardenServerInfo"; }
case "$answer" in "Fleetwarden Network "*) ;; *) fail "unexpected server info: $answer" ;; esac
kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=

# -install writes a unit that starts the installed program.
"$usr/sbin/fleetwarden" --root "$root" -install -manual >"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-install failed"; }
unit=$(find "$root/etc/systemd/system" -maxdepth 1 -name '*.service' | head -n 1)
[ -n "$unit" ] || fail "-install wrote no unit"
grep -q "^ExecStart=$usr/sbin/fleetwarden --service --root $root\$" "$unit" || { cat "$unit"; fail "ExecStart does not name the installed program"; }
"$usr/sbin/fleetwarden" --root "$root" -uninstall >>"$work/svc.log" 2>&1 || { cat "$work/svc.log"; fail "-uninstall failed"; }

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/pkg" -maxdepth 1 -name 'fleetwarden_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
dpkg-deb --info "$deb" >"$work/info.txt"
dpkg-deb --contents "$deb" >"$work/contents.txt"
for dep in libsqliteodbc unixodbc libomniorb4 libsnmp libqt6widgets6 libxerces-c libxalan-c libssl libc6; do
  grep -E '^ Depends:' "$work/info.txt" | grep -q "$dep" || { cat "$work/info.txt"; fail "the package does not depend on $dep"; }
done
for f in ./usr/sbin/fleetwarden ./usr/sbin/fleetwarden-dbsetup ./usr/bin/fleetwarden-client ./usr/bin/fleetwarden-config \
         ./usr/bin/fwnexport ./usr/share/fleetwarden/mibs/VANTRELIX-DEMO-MIB.txt ./usr/share/fleetwarden/sql/sqlite/appdata.sql \
         ./usr/share/fleetwarden/StyleSheets/Sip2TgxStyleSheet.xsl ./usr/share/fleetwarden/DefaultCfgFile/SnmpGenericTemplate.xml; do
  grep -q " $f\$" "$work/contents.txt" || fail "the package lacks $f"
done
echo "install: staged install, installed server and package checked"
