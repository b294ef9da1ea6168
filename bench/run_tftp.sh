#!/usr/bin/env bash
# Median time of a 10 KB and a 512 KB push to tftpd-hpa on loopback by the
# server's TFTP client (as a process) against the tftp-hpa client, same
# server, same run; then 50 transfers at once to 50 servers. Prints the
# medians and their ratios.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/tftp_bench"
if [ ! -x "$bench" ]; then
  echo "run_tftp: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
out=$(mktemp "${TMPDIR:-/tmp}/tftp_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 "$top/bench/ratios.py" "$out" \
  "10 KB push=BM_HpaClientPut/10240,BM_OurClientPut/10240" \
  "512 KB push=BM_HpaClientPut/524288,BM_OurClientPut/524288" \
  "50 servers at once=BM_Hpa50Servers/iterations:5,BM_Ours50Servers/iterations:5"
