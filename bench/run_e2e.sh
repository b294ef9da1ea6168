#!/usr/bin/env bash
# Median time of one scalar settings-group read by a client (session ->
# server program -> simulated unit) against a GET of the same OIDs on a
# Net-SNMP session kept open to the same unit, same run; prints both
# medians and their ratio.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/e2e_bench"
if [ ! -x "$bench" ]; then
  echo "run_e2e: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/e2e_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$top/bench/ratios.py" "$out" "scalar group=DirectGet,ClientRead"
