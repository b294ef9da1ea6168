#!/usr/bin/env bash
# Median time of one GET of 10 OIDs: through the request manager (by MAC,
# with its MAC check) and on a Net-SNMP session kept open, v2c and v3; and of
# reading a 1,000-row table through the manager (walk, table read) against a
# GETBULK walk on a session kept open and against snmpbulkwalk. Same simulated
# unit, same run; prints the medians and their ratios. --smoke: one short
# repetition.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_snmp snmp_bench "$@"
bench_run "$bench" --benchmark_repetitions="$(reps 5)" --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json $(smoke_args) ${bench_args[@]+"${bench_args[@]}"}
python3 "$top/bench/ratios.py" "$tmp/out.json" \
  "GET v2c=DirectGet/v2c,ManagerGet/v2c" \
  "GET v3=DirectGet/v3,ManagerGet/v3" \
  "1000-row walk (GETNEXT) vs bulk on an open session=DirectBulkWalk,ManagerWalk" \
  "1000-row walk (GETNEXT) vs snmpbulkwalk=ToolBulkWalk,ManagerWalk" \
  "1000-row table (GETBULK) vs bulk on an open session=DirectBulkWalk,ManagerTable" \
  "1000-row table (GETBULK) vs snmpbulkwalk=ToolBulkWalk,ManagerTable"
