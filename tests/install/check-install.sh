#!/usr/bin/env bash
# Installs the build into a staging folder and checks the installed system:
# every program runs, the data files are in their places, the installed
# server starts on a fresh root made from the installed scripts and the
# example unit types and manages a simulated unit, a bad reference file
# changes nothing, -install names the installed program, and the Debian
# package lists the files, the dependencies and its maintainer scripts and
# passes lintian. As root, the package is also installed, reinstalled and
# purged in a throwaway copy of the machine (see the end).
# usage: check-install.sh BUILD_DIR SERVER_INFO_PROGRAM INSTALL_CLIENT_PROGRAM
set -euo pipefail
build=$1
info=$2
client=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/fw-install.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/server-control.sh"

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
         sql/postgresql/appdata.sql sql/postgresql/userdata.sql sql/sqlite/example-types.sql \
         sql/postgresql/example-types.sql; do
  [ -f "$data/$f" ] || fail "$f is not installed in share/fleetwarden"
done
[ -z "$(find "$data" -name 'demo-*')" ] || fail "demo rows are installed"
[ -f "$usr/share/doc/fleetwarden/README.md" ] || fail "the README is not installed"

# Two free ports: the interface (TCP) and the traps (UDP), below the
# ephemeral range, where no client socket takes them before the server binds.
read -r warden_port trap_port < <(python3 -c '
import random, socket
end = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
def free(kind):
    for _ in range(50):
        port = random.randrange(10000, end) if end > 11000 else 0
        s = socket.socket(type=kind)
        try:
            s.bind(("127.0.0.1", port))
            return s.getsockname()[1]
        except OSError:
            pass
        finally:
            s.close()
    return 0
print(free(socket.SOCK_STREAM), free(socket.SOCK_DGRAM))')
[ "$warden_port" -gt 0 ] && [ "$trap_port" -gt 0 ] || fail "no free ports"

# A fresh root with no read-only data of its own: the installed programs
# take the SQL scripts, MIB modules and style sheet from the installation.
root=$work/root
mkdir -p "$root"
"$usr/sbin/fleetwarden-dbsetup" --root "$root" --example-types >"$work/dbsetup.log" 2>&1 || { cat "$work/dbsetup.log"; fail "dbsetup failed"; }

# Bad reference files are refused whole: a new product before the fault is
# not kept, and the example types are not loaded twice.
new_product='INSERT INTO "PRODUCT_IDENTITY" ("PRODUCT_ID", "PRODUCT_NAME") VALUES (77, '"'"'Field model'"'"');'
printf '%s\n' "$new_product" 'INSERT INTO "PRODUCT_IDENTITY" ("NO_SUCH_COLUMN") VALUES (1);' >"$work/bad-column.sql"
printf '%s\n' "$new_product" 'DELETE FROM "UNIT_IDENTITY";' >"$work/bad-statement.sql"
grep -q "^loaded .*/example-types.sql: [1-9][0-9]* rows into VxFleetwardenAppData" "$work/dbsetup.log" &&
  grep -qE "^  UNIT_IDENTITY +[1-9]" "$work/dbsetup.log" || { cat "$work/dbsetup.log"; fail "dbsetup did not say what it loaded"; }
for args in "--reference $work/bad-column.sql" "--reference $work/bad-statement.sql" "--example-types"; do
  # shellcheck disable=SC2086
  if "$usr/sbin/fleetwarden-dbsetup" --root "$root" $args >"$work/dbsetup.log" 2>&1; then
    fail "dbsetup $args was not refused"
  fi
done
printf '%s\n' "install-check-pw" | "$usr/bin/fleetwarden-config" --root "$root" --user installcheck --password-stdin \
  --warden-port "$warden_port" --trap-port "$trap_port" >"$work/config.log" 2>&1 || { cat "$work/config.log"; fail "fleetwarden-config failed"; }

start_server "$usr/sbin/fleetwarden" --root "$root" -console
# The product name and the version its clients are told.
[ "$answer" = "Fleetwarden Network 3.2.37.76" ] || fail "unexpected server info: $answer"
# With the example types only, a simulated unit is added and its settings
# group read through the interface.
printf '%s\n' "install-check-pw" | "$client" 127.0.0.1 "$warden_port" installcheck product:1 product:2 no-product:77 \
  unit:classic >"$work/client.log" 2>&1 || { cat "$work/client.log" "$work/server.log"; fail "the installed server cannot manage a unit"; }
stop_server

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
for dep in adduser libsqliteodbc unixodbc libomniorb4 libsnmp libqt6widgets6 libxerces-c libxalan-c libssl libsystemd0 libc6; do
  grep -E '^ Depends:' "$work/info.txt" | grep -q "$dep" || { cat "$work/info.txt"; fail "the package does not depend on $dep"; }
done
for f in ./usr/sbin/fleetwarden ./usr/sbin/fleetwarden-dbsetup ./usr/bin/fleetwarden-client ./usr/bin/fleetwarden-config \
         ./usr/bin/fwnexport ./usr/share/fleetwarden/mibs/VANTRELIX-DEMO-MIB.txt ./usr/share/fleetwarden/sql/sqlite/appdata.sql \
         ./usr/share/fleetwarden/StyleSheets/Sip2TgxStyleSheet.xsl ./usr/share/fleetwarden/DefaultCfgFile/SnmpGenericTemplate.xml \
         ./usr/share/fleetwarden/sql/sqlite/example-types.sql ./usr/share/doc/fleetwarden/copyright \
         ./usr/share/doc/fleetwarden/changelog.Debian.gz ./usr/share/man/man8/fleetwarden.8.gz \
         ./usr/share/man/man8/fleetwarden-dbsetup.8.gz ./usr/share/man/man1/fleetwarden-client.1.gz \
         ./usr/share/man/man1/fleetwarden-config.1.gz ./usr/share/man/man1/fwnexport.1.gz; do
  grep -q " $f\$" "$work/contents.txt" || fail "the package lacks $f"
done
mkdir "$work/control"
dpkg-deb --control "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "the control archive lacks the $script script"
done

# lintian: no error, and no warning but these, each for its reason:
#   initial-upload-closes-no-bugs: the package is not uploaded to Debian, so
#   there is no bug asking for it that its first changelog entry could close.
allowed_warnings=(initial-upload-closes-no-bugs)
# Its own temp folder inside ours: lintian leaves its ELF cache (mldbm-elf-*)
# in TMPDIR.
mkdir "$work/lintian-tmp"
TMPDIR="$work/lintian-tmp" lintian --no-cfg --fail-on none --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$work/lintian.txt"; then cat "$work/lintian.txt"; fail "lintian reports errors"; fi
# Every program is built with Debian's hardening flags (some of these tags are only informational).
if grep -q ' hardening-' "$work/lintian.txt"; then grep ' hardening-' "$work/lintian.txt"; fail "lintian finds programs built without hardening"; fi
while read -r line; do
  tag=$(printf '%s\n' "$line" | awk '{print $3}')
  case " ${allowed_warnings[*]} " in *" $tag "*) ;; *) cat "$work/lintian.txt"; fail "lintian warns: $line" ;; esac
done < <(grep '^W: ' "$work/lintian.txt" || true)

# The package as an administrator gets it (round-trip.sh), in a throwaway
# copy of this machine: the host's package database, accounts, /etc and
# /var are never touched, and two runs at once each have their own.
here=$(cd "$(dirname "$0")" && pwd)
why=$("$here/throwaway-root.sh" probe)
if [ -n "$why" ]; then
  echo "install: the apt-get install/purge round trip skipped: $why (run the test as root where unshare(1) can mount an overlay over /)"
  echo "install: staged install, installed server and package checked"
  exit 0
fi
# The drivers as the package's users have them, not the test copy's.
"$here/throwaway-root.sh" "$here" "$work" "$build" "$(dirname "$info")" "$(dirname "$client")" -- \
  env -u ODBCSYSINI bash "$here/round-trip.sh" "$deb" "$info" "$client" "$work" "$warden_port" "$trap_port"
