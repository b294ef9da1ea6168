#!/usr/bin/env bash
# The server program's resident memory under a steady load: 30 registered
# units polled every 5 s and sending traps at 30/s round the fleet, one
# unregistered sender that never answers, 4 login loops, for 15 minutes; the
# memory every 30 s and what each interval added.
#   bench/run_trap_soak.sh [--smoke] [MINUTES [UNITS [TRAP_RATE [LOGIN_LOOPS]]]]
# With FW_SOAK_PID_FILE set, the server's pid is written there (heaptrack -p
# can attach to it). --smoke: half a minute, sampled every 5 s.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_trap_soak trap_soak "$@"
mode=()
if [ "$smoke" = 1 ]; then mode=(--smoke); fi
bench_run "$bench" "${mode[@]}" "${bench_args[@]}" | tee "$tmp/out.txt"
grep -q "^traps sent [0-9]" "$tmp/out.txt" || { echo "run_trap_soak: the soak did not complete" >&2; exit 1; }
