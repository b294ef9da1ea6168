#!/usr/bin/env bash
# The include graph runs one way: platform, idl and common below server and
# client; programs and tools above. Inside the client the shared controls
# sit below the shell, and the shell below the configuration pages (which
# plug in through the shell's page registration). Fails on a server file
# that includes the client's folder, a client file that includes the
# server's or the tools', a control that includes the shell or the pages,
# a shell file that includes the pages, an SNMP tool that includes the
# shell, the background work's layer (client/async) that includes any
# window above it, a fleet-model holder (client/model) that includes any
# other client folder, or a session file that includes any client folder
# but the model.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
hits=$( {
  grep -rnE "${include}client/" server || true
  grep -rnE "${include}(server|tools)/" client || true
  grep -rnE "${include}client/(shell|pages)/" client/controls || true
  grep -rnE "${include}client/pages/" client/shell || true
  grep -rnE "${include}client/(shell|pages)/" client/snmptools || true
  grep -rnE "${include}client/(shell|pages|snmptools|controls)/" client/async || true
  grep -rnE "${include}client/(app|access|async|controls|pages|session|shell|snmptools)/" client/model || true
  grep -rnE "${include}client/(app|access|async|controls|pages|shell|snmptools)/" client/session || true
} )
if [ -n "$hits" ]; then
  echo "layout: these includes cross the layout (server -> client, client -> server or tools," \
       "controls -> shell or pages, shell -> pages, SNMP tools -> shell or pages," \
       "async -> a window above it, model -> another client folder, session -> a client folder but model):" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
echo "layout: no include crosses the layout"
