#!/usr/bin/env bash
# Trap storm: the server's trap side (in one process, with its registry,
# simulated units and trap log) against snmptrapd logging the same storm to a
# file, same run: bench/run_traps.sh [COUNT [RATE [UNITS]]].
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/trap_bench"
if [ ! -x "$bench" ]; then
  echo "run_traps: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
"$bench" "$@"
