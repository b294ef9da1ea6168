#!/usr/bin/env bash
# Median time of a 10 KB and a 512 KB push to tftpd-hpa on loopback by the
# server's TFTP client (as a process) against the tftp-hpa client, same
# server, same run; then 50 transfers at once to 50 servers. Prints the
# medians and their ratios. --smoke: one short repetition, 8 servers.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_tftp tftp_bench "$@"
# A smoke run checks that the benchmark works, so it spares a loaded machine
# 50 transfers at once.
if [ "$smoke" = 1 ]; then export FW_BENCH_TFTP_SERVERS=${FW_BENCH_TFTP_SERVERS:-8}; fi
servers=${FW_BENCH_TFTP_SERVERS:-50}
bench_run "$bench" --benchmark_repetitions="$(reps 7)" --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json $(smoke_args) ${bench_args[@]+"${bench_args[@]}"}
python3 "$top/bench/ratios.py" "$tmp/out.json" \
  "10 KB push=BM_HpaClientPut/10240,BM_OurClientPut/10240" \
  "512 KB push=BM_HpaClientPut/524288,BM_OurClientPut/524288" \
  "$servers servers at once=BM_Hpa50Servers/iterations:5,BM_Ours50Servers/iterations:5"
