#!/usr/bin/env bash
# The client fleet model against the real server program, for a fleet of
# 10000 and of 100000 units: collection load and refresh pass against the
# bare remote calls, and 100 settings-group reads through the abstraction
# collection against 100 direct module calls; medians and ratios, and the
# heap the client holds for the fleet. --smoke: 1,000 units, one short
# repetition.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_fleet fleet_bench "$@"
sizes=${FW_FLEET_SIZES:-10000 100000}
repetitions=${FW_BENCH_REPETITIONS:-5}
if [ "$smoke" = 1 ]; then sizes=1000; repetitions=1; fi
out="$tmp/out.json"
for units in $sizes; do
  echo "== fleet of $units units"
  FW_FLEET_UNITS=$units bench_run "$bench" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json \
    $(smoke_args) ${bench_args[@]+"${bench_args[@]}"}
  python3 "$top/bench/ratios.py" "$out" "collection load=DirectGetUnits,CollectionLoad" \
    "refresh pass=DirectUnitInfoReads/iterations:1,CollectionRefresh/iterations:1" \
    "100 group reads=DirectGroupReads100,CollectionGroupReads100"
  python3 - "$out" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median" or b.get("run_type") == "iteration":
        for key in ("client_bytes", "records_bytes"):
            if key in b:
                print(f"{b['run_name']}: {key} {b[key] / 1048576:.1f} MiB")
PY
done
