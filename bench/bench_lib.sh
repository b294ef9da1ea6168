# Sourced by bench/run_*.sh. Gives them:
#   bench_init NAME PROGRAM "$@"  the program's path in $bench, a temp folder
#                                 in $tmp, smoke mode in $smoke (1 when the
#                                 first argument is --smoke, or FW_BENCH_SMOKE=1)
#                                 and the remaining arguments in $bench_args
#   bench_run COMMAND...          runs a benchmark so that every process it
#                                 starts is stopped when it ends, however it ends
#   reps N                        N repetitions, 1 in smoke mode
#   smoke_args                    Google Benchmark arguments that keep a smoke
#                                 run to a few seconds
# On every way out the temp folder goes and a benchmark still running is
# stopped with everything it started.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
smoke=${FW_BENCH_SMOKE:-0}
tmp=
bench_pid=

bench_cleanup() {
  if [ -n "$bench_pid" ]; then
    kill -TERM "$bench_pid" 2>/dev/null || true
    wait "$bench_pid" 2>/dev/null || true
  fi
  if [ -n "$tmp" ]; then rm -rf "$tmp"; fi
}
trap bench_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

bench_init() {
  local name=$1 program=$2
  shift 2
  if [ "${1:-}" = "--smoke" ]; then
    smoke=1
    shift
  fi
  bench_args=("$@")
  bench="$build/bench/$program"
  if [ ! -x "$bench" ]; then
    echo "$name: $bench is missing; build first (scripts/build.sh)" >&2
    exit 1
  fi
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$program.XXXXXX")
}

bench_run() {
  python3 "$top/bench/reap.py" "$@" &
  bench_pid=$!
  local status=0
  wait "$bench_pid" || status=$?
  bench_pid=
  return "$status"
}

reps() {
  if [ "$smoke" = 1 ]; then echo 1; else echo "$1"; fi
}

smoke_args() {
  if [ "$smoke" = 1 ]; then echo "--benchmark_min_time=0.01"; fi
}
