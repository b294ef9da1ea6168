#!/usr/bin/env bash
# The settings file's per-call cost with 200,000 keys against the call that
# parses it, same run, pinned to one core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/registry_bench"
if [ ! -x "$bench" ]; then
  echo "run_registry: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
exec taskset -c 0 "$bench" "$@"
