#!/usr/bin/env bash
# Median time to read one scalar settings group and one table row through the
# abstraction engine (request manager, MAC check, unit registry) against a GET
# of the same OIDs on a Net-SNMP session kept open, same simulated demo unit,
# same run; prints both medians and their ratio. --smoke: one short
# repetition.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_abstraction abstraction_bench "$@"
bench_run "$bench" --benchmark_repetitions="$(reps 7)" --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json $(smoke_args) ${bench_args[@]+"${bench_args[@]}"}
python3 "$top/bench/ratios.py" "$tmp/out.json" scalar=DirectGet/scalar,EngineRead/scalar \
  "table row=DirectGet/table_row,EngineRead/table_row"
