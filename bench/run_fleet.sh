#!/usr/bin/env bash
# The client fleet model against the real server program, for a fleet of
# 10000 and of 100000 units: collection load and refresh pass against the
# bare remote calls, and 100 settings-group reads through the abstraction
# collection against 100 direct module calls; medians and ratios, and the
# heap the client holds for the fleet.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/fleet_bench"
if [ ! -x "$bench" ]; then
  echo "run_fleet: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/fleet_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
for units in ${FW_FLEET_SIZES:-10000 100000}; do
  echo "== fleet of $units units"
  FW_FLEET_UNITS=$units "$bench" --benchmark_repetitions=${FW_BENCH_REPETITIONS:-5} \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"
  python3 "$top/bench/ratios.py" "$out" "collection load=DirectGetUnits,CollectionLoad" \
    "refresh pass=DirectUnitInfoReads/iterations:1,CollectionRefresh/iterations:1" \
    "100 group reads=DirectGroupReads100,CollectionGroupReads100"
  python3 - "$out" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        for key in ("client_bytes", "records_bytes"):
            if key in b:
                print(f"{b['run_name']}: {key} {b[key] / 1048576:.1f} MiB")
PY
done
