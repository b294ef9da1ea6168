#!/usr/bin/env bash
# One polling pass over 1,000 simulated units (5% silent) with the five
# workers, against its floor: (silent units x time-out x (retries + 1) + live
# units x one MAC read measured alone, same run) / 5. Prints the round, the
# floor, their ratio and the process's CPU time during the round.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/polling_bench"
if [ ! -x "$bench" ]; then
  echo "run_polling: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
"$bench" --benchmark_repetitions=5 "$@"
