#!/usr/bin/env bash
# The desktop client (offscreen) connecting to the real server program with
# a registered fleet of 10,000 and of 100,000 units: connect -> tree and
# unit list filled, against the remote calls that needs made by a minimal
# client, same run; with the GUI thread's longest gap while filling, while
# the root is expanded again and while a folder of every unit is expanded
# (the *_gap_ms counters), and peak memory.
# --smoke: one small fleet, two repetitions (a few seconds).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/client_fill_bench"
if [ ! -x "$bench" ]; then
  echo "run_client_fill: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
sizes=(10000 100000)
reps=5
if [ "${1:-}" = "--smoke" ]; then
  sizes=(500)
  reps=2
  shift
fi
out=$(mktemp "${TMPDIR:-/tmp}/client_fill_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
for n in "${sizes[@]}"; do
  echo "fleet of $n units"
  FW_FILL_UNITS=$n QT_QPA_PLATFORM=offscreen "$bench" --benchmark_repetitions=$reps \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"
  python3 "$top/bench/ratios.py" "$out" "client fill $n=BM_RemoteCallsOnly,BM_ClientFill" | tee "$out.ratio"
  grep -q ratio "$out.ratio" || { echo "run_client_fill: no ratio printed" >&2; rm -f "$out.ratio"; exit 1; }
  rm -f "$out.ratio"
done
