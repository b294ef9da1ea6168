#!/usr/bin/env bash
# Median time of one GET of 10 OIDs: through the request manager (by MAC,
# with its MAC check) and on a Net-SNMP session kept open, v2c and v3; and of
# reading a 1,000-row table through the manager (walk, table read) against a
# GETBULK walk on a session kept open and against snmpbulkwalk. Same simulated
# unit, same run; prints the medians and their ratios.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/snmp_bench"
if [ ! -x "$bench" ]; then
  echo "run_snmp: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/snmp_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$top/bench/ratios.py" "$out" \
  "GET v2c=DirectGet/v2c,ManagerGet/v2c" \
  "GET v3=DirectGet/v3,ManagerGet/v3" \
  "1000-row walk (GETNEXT) vs bulk on an open session=DirectBulkWalk,ManagerWalk" \
  "1000-row walk (GETNEXT) vs snmpbulkwalk=ToolBulkWalk,ManagerWalk" \
  "1000-row table (GETBULK) vs bulk on an open session=DirectBulkWalk,ManagerTable" \
  "1000-row table (GETBULK) vs snmpbulkwalk=ToolBulkWalk,ManagerTable"
