#!/usr/bin/env bash
# GetUnits for 100,000 registered units through the client session to the
# real server program (time and reply body bytes), against encoding and
# decoding the same sequence in one process, same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/getunits_bench"
if [ ! -x "$bench" ]; then
  echo "run_getunits: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/getunits_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$top/bench/ratios.py" "$out" "GetUnits 100000=BM_EncodeDecodeOnly,BM_GetUnits"
