#!/usr/bin/env bash
# Logins under load: 20 parallel clients x 500 login+read (refusals counted,
# against the same reads without a login) and an honest login's time while 20
# clients from another address stall their callbacks (against the same login
# with nobody stalling), same run. The client is pinned like the server.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/login_bench"
if [ ! -x "$bench" ]; then
  echo "run_login: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
exec taskset -c 0-3 "$bench" "$@"
