#!/usr/bin/env bash
# The server program's resident memory, threads and descriptors under a
# steady load: 30 registered units polled every 5 s and sending traps at 30/s
# round the fleet, one unregistered sender that never answers, 4 login loops,
# the server on two cores, for 15 minutes; a sample every minute and, at the
# end, the growth per hour after the first 15 minutes. Loopback only; the run
# is cut (and everything it started stopped) 10 minutes past its length.
#   bench/run_trap_soak.sh [--smoke] [MINUTES [UNITS [TRAP_RATE [LOGIN_LOOPS]]]]
# e.g. two hours: bench/run_trap_soak.sh 120
# FW_SOAK_SERVER_CORES, FW_SOAK_SAMPLE_SECONDS, FW_SOAK_SETTLE_MINUTES change
# the cores, the sampling and the settling time. With FW_SOAK_PID_FILE set,
# the server's pid is written there (heaptrack -p can attach to it).
# --smoke: half a minute, sampled every 5 s.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_trap_soak trap_soak "$@"
mode=()
minutes=${bench_args[0]:-15}
if [ "$smoke" = 1 ]; then
  mode=(--smoke)
  minutes=${bench_args[0]:-0.5}
fi
limit=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 600 }')
bench_run timeout --kill-after=30 "$limit" "$bench" "${mode[@]}" "${bench_args[@]}" | tee "$tmp/out.txt"
grep -q "^traps sent [0-9]" "$tmp/out.txt" || { echo "run_trap_soak: the soak did not complete" >&2; exit 1; }
