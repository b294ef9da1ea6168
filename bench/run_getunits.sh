#!/usr/bin/env bash
# GetUnits for 100,000 registered units through the client session to the
# real server program (time and reply body bytes), against encoding and
# decoding the same sequence in one process, same run. FW_GETUNITS_UNITS sets
# another count. --smoke: 2,000 units, one short repetition.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_getunits getunits_bench "$@"
units=${FW_GETUNITS_UNITS:-100000}
if [ "$smoke" = 1 ]; then units=2000; fi
FW_GETUNITS_UNITS=$units bench_run "$bench" --benchmark_repetitions="$(reps 9)" --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json $(smoke_args) ${bench_args[@]+"${bench_args[@]}"}
python3 "$top/bench/ratios.py" "$tmp/out.json" "GetUnits $units=BM_EncodeDecodeOnly,BM_GetUnits"
