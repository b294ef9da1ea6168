#!/usr/bin/env bash
# The settings file's per-call cost with 200,000 keys against the call that
# parses it, same run, pinned to one core. --smoke: 2,000 keys, 100 calls.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_registry registry_bench "$@"
sizes=(--keys 200000 --calls 1000)
if [ "$smoke" = 1 ]; then sizes=(--keys 2000 --calls 100); fi
bench_run taskset -c 0 "$bench" "${sizes[@]}" "${bench_args[@]}" | tee "$tmp/out.txt"
grep -q "ratio [0-9]" "$tmp/out.txt" || { echo "run_registry: no ratio printed" >&2; exit 1; }
