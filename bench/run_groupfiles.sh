#!/usr/bin/env bash
# Read time of a 64 MB hierarchy file and of a filter file of the same size,
# each against plain 64 KiB reads of the same bytes in the same run.
# --smoke: 1 MB files, one short repetition.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_groupfiles groupfiles_bench "$@"
if [ "$smoke" = 1 ]; then export FW_GROUPFILES_MB=1; fi
bench_run "$bench" --benchmark_repetitions="$(reps 5)" --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json $(smoke_args) ${bench_args[@]+"${bench_args[@]}"}
python3 "$top/bench/ratios.py" "$tmp/out.json" \
  "hierarchy file=BM_PlainRead,BM_HierarchyRead" \
  "filter file=BM_PlainRead,BM_FilterRead"
