#!/usr/bin/env bash
# Median time of one GET of 10 OIDs: through the request manager (by MAC,
# with its MAC check) and on a Net-SNMP session kept open, v2c and v3, against
# the same simulated unit in the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/snmp_bench"
if [ ! -x "$bench" ]; then
  echo "run_snmp: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
