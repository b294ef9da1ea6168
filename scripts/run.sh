#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: a fresh data root with
# the demo reference rows, a few simulated demo units and the server in the
# foreground, and with a display the desktop client connected to it. Ctrl-C
# stops the server; the units stop with it.
#
# Environment (all optional):
#   FW_BUILD_DIR          build folder to use (default: build/ of this tree)
#   FW_DEMO_ROOT          data root of the demo (default: a new temp folder)
#   FW_DEMO_WARDEN_PORT   the server's interface port (default 11002)
#   FW_DEMO_TRAP_PORT     the server's trap port (default 11162)
#   FW_DEMO_POLLING_MS    how often the server polls the units and the client
#                         re-reads them, in ms (default 30000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"

root=${FW_DEMO_ROOT:-$(mktemp -d "${TMPDIR:-/tmp}/fleetwarden-demo.XXXXXX")}
mkdir -p "$root"
echo "demo: data root $root"
"$build/server/db/fleetwarden-dbsetup" --root "$root" --sql-dir "$top/data/sql"
mibs="$root/share/mibs"
mkdir -p "$mibs"
cp "$top"/data/mibs/*.txt "$mibs/"
echo "demo: MIB modules in $mibs"
# The style sheet and the unit types' default configuration files, as an
# installation provides them; the server makes its own state and log folders.
mkdir -p "$root/share/StyleSheets" "$root/share/DefaultCfgFile"
cp "$top"/data/StyleSheets/* "$root/share/StyleSheets/"
cp "$top"/data/DefaultCfgFile/* "$root/share/DefaultCfgFile/"

# --- login user: a demo user with a fresh random password, high ports ---
demo_user=demo
# 20 hex characters: the longest password the helper's Password dialog takes.
demo_password=$(head -c 10 /dev/urandom | od -An -tx1 | tr -d ' \n')
warden_port=${FW_DEMO_WARDEN_PORT:-11002}
trap_port=${FW_DEMO_TRAP_PORT:-11162}
# The server polls whether the units answer; the client re-reads the fleet
# at the same period, so a unit going or coming back shows within it.
polling_ms=${FW_DEMO_POLLING_MS:-30000}
# The password goes through standard input, never the process list.
printf '%s\n' "$demo_password" | "$build/tests/fixtures/demo/fleetwarden-demo-settings" --root "$root" \
  --user "$demo_user" --password - --warden-port "$warden_port" --trap-port "$trap_port" --polling-ms "$polling_ms"

# The client re-reads the fleet at the server's period (its own default is 10
# minutes).
client_ini="$root/home/.config/fleetwarden/client.ini"
mkdir -p "$(dirname "$client_ini")"
if grep -q '^FWEPollingIntervalMs=' "$client_ini" 2>/dev/null; then
  sed -i "s/^FWEPollingIntervalMs=.*/FWEPollingIntervalMs=$polling_ms/" "$client_ini"
elif grep -q '^\[FWNClient\]' "$client_ini" 2>/dev/null; then
  sed -i "/^\[FWNClient\]/a FWEPollingIntervalMs=$polling_ms" "$client_ini"
else
  printf '[FWNClient]\nFWEPollingIntervalMs=%s\n' "$polling_ms" >>"$client_ini"
fi

units_log="$root/demo-units.log"
"$build/tests/fixtures/demo/fleetwarden-demo-units" --root "$root" --classic 2 --gen5 1 --classic-sip 1 --gen5-multi 1 >"$units_log" 2>&1 &
units_pid=$!
stop_units() {
  kill -TERM "$units_pid" 2>/dev/null || true
  wait "$units_pid" 2>/dev/null || true
  echo "demo: units stopped; data root kept in $root"
}
trap stop_units EXIT
for _ in $(seq 50); do
  grep -q "demo units running" "$units_log" 2>/dev/null && break
  if ! kill -0 "$units_pid" 2>/dev/null; then cat "$units_log"; exit 1; fi
  sleep 0.2
done
cat "$units_log"
echo "demo: connect a client to host $(hostname) (or 127.0.0.1), port $warden_port"
echo "demo: log in as user $demo_user with password $demo_password"
echo "demo: server: $build/server/app/fleetwarden --root $root -console (Ctrl-C to stop)"
# With a display, the desktop client opens already connected as the demo
# user once the server listens (its settings live below the demo root).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  client_log="$root/demo-client.log"
  (
    for _ in $(seq 300); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$warden_port") 2>/dev/null; then
        printf '%s\n' "$demo_password" | "$build/client/app/fleetwarden-client" --root "$root" \
          --connect "127.0.0.1:$warden_port" --user "$demo_user" --password-stdin
        exit
      fi
      sleep 0.2
    done
  ) >"$client_log" 2>&1 &
  echo "demo: the desktop client opens once the server listens (its output in $client_log)"
fi
"$build/server/app/fleetwarden" --root "$root" -console
