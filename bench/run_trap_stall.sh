#!/usr/bin/env bash
# The trap log while the database stalls: 30 registered simulated units'
# coldStarts at 30/s round the fleet against the real server program, the
# SQLite user data source held 10 s by another connection's write
# transaction in the middle; the largest lateness of a trap's log line
# before, during and after the stall.
#   bench/run_trap_stall.sh [--smoke] [STALL_SECONDS [UNITS [TRAP_RATE]]]
# --smoke: a 2 s stall under 4 units.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_trap_stall trap_stall_bench "$@"
mode=()
if [ "$smoke" = 1 ]; then mode=(--smoke); fi
bench_run "$bench" "${mode[@]}" "${bench_args[@]}" | tee "$tmp/out.txt"
grep -q "^largest lateness: [0-9.]* s" "$tmp/out.txt" || { echo "run_trap_stall: the run did not complete" >&2; exit 1; }
