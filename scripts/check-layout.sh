#!/usr/bin/env bash
# The include graph runs one way: platform, idl and common below server and
# client; programs and tools above. Fails on a server file that includes the
# client's folder, or a client file that includes the server's or the tools'.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
pattern_server='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](client)/'
pattern_client='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](server|tools)/'
hits=$( { grep -rnE "$pattern_server" server || true; grep -rnE "$pattern_client" client || true; } )
if [ -n "$hits" ]; then
  echo "layout: these includes cross the layout (server -> client, client -> server or tools):" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
echo "layout: no include crosses the layout"
