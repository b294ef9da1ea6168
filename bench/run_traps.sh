#!/usr/bin/env bash
# Trap storm: the real server program (registered simulated units on ports of
# their own, identification, database, Traplog.txt) against snmptrapd logging
# the same storm to a file, same run:
#   bench/run_traps.sh [--smoke] [COUNT [RATE [UNITS]]]
# --smoke: small counts, a few seconds; fails when the run does not complete
# or prints no ratio. Every process the benchmark starts is ended with it,
# also on failure or interruption.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/trap_bench"
if [ ! -x "$bench" ]; then
  echo "run_traps: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
limit=3600
if [ "${1:-}" = "--smoke" ]; then limit=240; fi
out=$(mktemp)
# The benchmark leads a process group of its own: whatever it started goes
# with the group.
setsid timeout --kill-after=10 "$limit" "$bench" "$@" >"$out" 2>&1 &
pid=$!
cleanup() {
  kill -TERM -- "-$pid" 2>/dev/null || true
  sleep 0.5
  kill -KILL -- "-$pid" 2>/dev/null || true
  rm -f "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
status=0
wait "$pid" || status=$?
cat "$out"
if [ "$status" -ne 0 ]; then
  echo "run_traps: the benchmark failed (status $status)" >&2
  exit 1
fi
if ! grep -q '^ratio (our rate / snmptrapd rate): [0-9.]*$' "$out"; then
  echo "run_traps: no ratio printed" >&2
  exit 1
fi
