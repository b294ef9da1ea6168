#!/usr/bin/env bash
# Runs a command on one CPU with busy loops pinned beside it there, so what
# it waits for is waited for on a machine loaded past its cores.
# usage: beside-busy-loops.sh LOOPS COMMAND [ARGS...]
set -euo pipefail
loops=$1
shift
# The first CPU this process may run on (taskset -c 0,1 leaves it 0).
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
pids=()
stop() {
  if [ ${#pids[@]} -gt 0 ]; then
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
  fi
}
trap stop EXIT
for _ in $(seq "$loops"); do
  taskset -c "$cpu" sh -c 'while :; do :; done' &
  pids+=($!)
done
taskset -c "$cpu" "$@"
