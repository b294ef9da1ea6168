#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the server in
# console mode on the embedded SQLite data sources of a demo root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
build=${FW_BUILD_DIR:-$top/build}
root=${FW_DEMO_ROOT:-$top/.demo}
mkdir -p "$root"
"$build/server/db/fleetwarden-dbsetup" --root "$root" --sql-dir "$top/data/sql"
echo "run: server root $root (settings in $root/etc, data sources in $root/var/lib); Ctrl-C stops it."
exec "$build/server/app/fleetwarden" --root "$root" -console
