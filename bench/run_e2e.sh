#!/usr/bin/env bash
# A scalar settings group read by a client (session -> server program ->
# simulated unit) against a GET of the same OIDs on a Net-SNMP session kept
# open to the same unit, same run: medians and ratios over SNMPv2c, with both
# processes pinned to one CPU, and over SNMPv3; SNMP messages the unit
# receives per read; reads per second of 1, 4 and 16 parallel clients with 6
# and with 100,006 units registered; resident memory and start-up time of the
# server in both cases (a start on data sources a first start has set up, and
# that first start). FW_BENCH_MANY (default 100000) sets the larger fleet.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/e2e_bench"
if [ ! -x "$bench" ]; then
  echo "run_e2e: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
many=${FW_BENCH_MANY:-100000}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/e2e_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
run() {  # OUT [taskset args...] -- bench args...
  local out=$1; shift
  "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null
}
echo "== few units, unpinned"
run "$tmp/few.json" "$bench"
echo "== few units, both processes pinned to CPU 0"
run "$tmp/pinned.json" taskset -c 0 "$bench" --benchmark_filter='^(DirectGet|ClientRead|ClientRoundTrip)/'
echo "== $many more units registered"
FW_BENCH_EXTRA_UNITS=$many run "$tmp/many.json" "$bench" --benchmark_filter='^(ParallelClients|ServerFootprint)'

python3 "$top/bench/ratios.py" "$tmp/few.json" \
  "group read v2c, unpinned=DirectGet,ClientRead" \
  "remote call without work, unpinned=DirectGet,ClientRoundTrip" \
  "group read v3 (SHA/DES)=DirectGetV3,ClientReadV3"
python3 "$top/bench/ratios.py" "$tmp/pinned.json" "group read v2c, pinned to one CPU=DirectGet,ClientRead" \
  "remote call without work, pinned=DirectGet,ClientRoundTrip"
python3 - "$tmp/few.json" "$tmp/many.json" <<'PY'
import json, sys
def load(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") in ("median", None):
            out[b["run_name"].replace("/real_time", "")] = b
    return out
few, many = load(sys.argv[1]), load(sys.argv[2])
for name in ("ClientRead", "ClientReadV3"):
    if name in few:
        print(f"SNMP messages per read ({name}): {few[name].get('exchanges_per_read', 0):.2f}")
one = few.get("ParallelClients/threads:1", {}).get("items_per_second")
for threads in (1, 4, 16):
    key = f"ParallelClients/threads:{threads}"
    a, b = few.get(key, {}), many.get(key, {})
    if a and b:
        print(f"{threads:2d} clients: {a['items_per_second']:8.0f} reads/s with {a['units_registered']:.0f} units, "
              f"{b['items_per_second']:8.0f} reads/s with {b['units_registered']:.0f} units, "
              f"ratio {b['items_per_second'] / a['items_per_second']:5.2f}"
              + (f"; {a['items_per_second'] / one:5.2f}x one client" if one else ""))
a, b = few.get("ServerFootprint/iterations:1"), many.get("ServerFootprint/iterations:1")
if a and b:
    for key, label in (("startup_ms", "server start-up:"), ("first_start_ms", "first start:    ")):
        print(f"{label} {a[key]:7.0f} ms with {a['units_registered']:.0f} units, "
              f"{b[key]:7.0f} ms with {b['units_registered']:.0f} units, ratio {b[key] / a[key]:5.2f}")
    print(f"server RSS:      {a['rss_MB']:7.1f} MB with {a['units_registered']:.0f} units, "
          f"{b['rss_MB']:7.1f} MB with {b['units_registered']:.0f} units, ratio {b['rss_MB'] / a['rss_MB']:5.2f}")
PY
