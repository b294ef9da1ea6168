#!/usr/bin/env bash
# The include graph runs one way: platform, idl and common below server and
# client; programs and tools above. Inside the client the shared controls
# sit below the shell, and the shell below the configuration pages (which
# plug in through the shell's page registration). Fails on a server file
# that includes the client's folder, a client file that includes the
# server's or the tools', a control that includes the shell or the pages,
# or a shell file that includes the pages.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
hits=$( {
  grep -rnE "${include}client/" server || true
  grep -rnE "${include}(server|tools)/" client || true
  grep -rnE "${include}client/(shell|pages)/" client/controls || true
  grep -rnE "${include}client/pages/" client/shell || true
} )
if [ -n "$hits" ]; then
  echo "layout: these includes cross the layout (server -> client, client -> server or tools," \
       "controls -> shell or pages, shell -> pages):" >&2
  printf '%s\n' "$hits" >&2
  exit 1
fi
echo "layout: no include crosses the layout"
