#!/usr/bin/env bash
# Read time of a 64 MB hierarchy file and of a filter file of the same size,
# each against plain 64 KiB reads of the same bytes in the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/groupfiles_bench"
if [ ! -x "$bench" ]; then
  echo "run_groupfiles: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/groupfiles_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$top/bench/ratios.py" "$out" \
  "64 MB hierarchy=BM_PlainRead,BM_HierarchyRead" \
  "64 MB filter=BM_PlainRead,BM_FilterRead"
