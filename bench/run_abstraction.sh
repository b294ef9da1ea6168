#!/usr/bin/env bash
# Median time to read one scalar settings group and one table row through the
# abstraction engine (request manager, MAC check, unit registry) against a GET
# of the same OIDs on a Net-SNMP session kept open, same simulated demo unit,
# same run; prints both medians and their ratio.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/abstraction_bench"
if [ ! -x "$bench" ]; then
  echo "run_abstraction: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/abstraction_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$top/bench/ratios.py" "$out" scalar=DirectGet/scalar,EngineRead/scalar "table row=DirectGet/table_row,EngineRead/table_row"
