#!/usr/bin/env bash
# Load time and memory of the unit-collection store on both engines. Each
# fleet size runs in its own process, so the peak-memory figure of one size
# is not hidden by the one before. --smoke: 1,000 units on each engine.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_db db_bench "$@"
sizes="1000 10000 100000"
if [ "$smoke" = 1 ]; then sizes=1000; fi
for engine in sqlite postgresql; do
  for units in $sizes; do
    FW_DB_ENGINE=$engine bench_run "$bench" --benchmark_filter="BM_UnitCollectionLoad/$units/" \
      --benchmark_out="$tmp/$engine-$units.json" --benchmark_out_format=json ${bench_args[@]+"${bench_args[@]}"}
    # No reference to set it beside: the run must at least have completed.
    python3 "$top/bench/ratios.py" "$tmp/$engine-$units.json" >/dev/null
  done
done
