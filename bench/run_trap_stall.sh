#!/usr/bin/env bash
# The trap log while the database stalls: 30 registered simulated units'
# coldStarts at 30/s round the fleet against the real server program, the
# SQLite user data source held 10 s by another connection's write
# transaction in the middle, then the same with the server's backends of a
# private PostgreSQL cluster stopped (SIGSTOP) for as long; the largest
# lateness of a trap's log line before, during and after each stall.
#   bench/run_trap_stall.sh [--smoke] [STALL_SECONDS [UNITS [TRAP_RATE]]]
# --smoke: a 2 s stall under 4 units, SQLite only.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_trap_stall trap_stall_bench "$@"
engines=(sqlite postgresql)
mode=()
if [ "$smoke" = 1 ]; then
  mode=(--smoke)
  engines=(sqlite)
fi
for engine in "${engines[@]}"; do
  echo "== $engine"
  engine_arg=()
  if [ "$engine" = postgresql ]; then engine_arg=(--postgresql); fi
  bench_run "$bench" "${engine_arg[@]}" "${mode[@]}" "${bench_args[@]}" | tee "$tmp/out.txt"
  grep -q "^largest lateness: [0-9.]* s" "$tmp/out.txt" || { echo "run_trap_stall: the $engine run did not complete" >&2; exit 1; }
done
