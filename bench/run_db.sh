#!/usr/bin/env bash
# Load time and memory of the unit-collection store on both engines. Each
# fleet size runs in its own process, so the peak-memory figure of one size
# is not hidden by the one before.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/db_bench"
if [ ! -x "$bench" ]; then
  echo "run_db: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
for engine in sqlite postgresql; do
  for units in 1000 10000 100000; do
    FW_DB_ENGINE=$engine "$bench" --benchmark_filter="BM_UnitCollectionLoad/$units/" "$@"
  done
done
