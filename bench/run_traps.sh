#!/usr/bin/env bash
# Trap storms: the real server program (registered simulated units on ports of
# their own, identification, database, Traplog.txt) against snmptrapd logging
# the same storm to a file, same run; from 2 units (few lanes, each trap waits
# on its unit's answers), spread over 32 units, and over 1,000 units (a fleet
# back from a power cut); the storms' rates are compared at the end:
#   bench/run_traps.sh [--smoke] [COUNT [RATE [UNITS]]]
#   bench/run_traps.sh --hostile [SPOOFED [RATE [SECONDS [UNIT_RATE [UNITS]]]]]
# UNITS runs that one storm alone. Otherwise the hostile storm follows: a
# registered unit's numbered traps (20/s for 30 s) alone and beside 10,000
# spoofed sources sending 3 traps each at 3,000/s, then 1,000 crafted traps
# of 64 KB, then a new unit's warmStart right behind as many fresh spoofed
# sources (the time until it is registered and logged), ours and
# snmptrapd's in the same run; --hostile runs it alone,
# with its own arguments. --smoke: small counts for the storms from 2 and 32
# units and for the hostile storm, a few seconds each; fails when a run does
# not complete or prints no ratio.
# Every process the benchmark starts is ended with it, also on failure or
# interruption.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/trap_bench"
if [ ! -x "$bench" ]; then
  echo "run_traps: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
limit=3600
mode=()
hostile_only=
if [ "${1:-}" = "--hostile" ]; then
  hostile_only=1
  shift
fi
if [ "${1:-}" = "--smoke" ]; then
  limit=240
  mode=(--smoke)
  shift
fi
count=${1:-}
rate=${2:-}
storms=(2 32 1000)
if [ "${mode[*]}" = "--smoke" ]; then storms=(2 32); fi
if [ -n "${3:-}" ]; then storms=("$3"); fi
if [ "${mode[*]}" = "--smoke" ]; then
  count=${count:-300}
  rate=${rate:-1000}
else
  count=${count:-10000}
  rate=${rate:-5000}
fi
out=$(mktemp)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM -- "-$pid" 2>/dev/null || true
    sleep 0.5
    kill -KILL -- "-$pid" 2>/dev/null || true
  fi
  rm -f "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Runs a benchmark leading a process group of its own (whatever it started
# goes with the group), its output in $out and shown; the script fails with
# it.
run_one() {
  local what=$1
  shift
  setsid timeout --kill-after=10 "$limit" "$@" >"$out" 2>&1 &
  pid=$!
  local status=0
  wait "$pid" || status=$?
  pid=
  cat "$out"
  if [ "$status" -ne 0 ]; then
    echo "run_traps: $what failed (status $status)" >&2
    exit 1
  fi
}
if [ -n "$hostile_only" ]; then storms=(); fi
summary=()
declare -A rates
for units in "${storms[@]}"; do
  echo "== storm from $units units"
  run_one "the benchmark for $units units" "$bench" "${mode[@]}" "$count" "$rate" "$units"
  ratio=$(sed -n 's/^ratio (our rate \/ snmptrapd rate): \([0-9.]*\)$/\1/p' "$out")
  if [ -z "$ratio" ]; then
    echo "run_traps: no ratio printed for $units units" >&2
    exit 1
  fi
  ours=$(sed -n 's/^ *\([0-9]*\) traps\/s logged;.*/\1/p' "$out")
  ref=$(sed -n 's/^snmptrapd:.*; \([0-9]*\) traps\/s$/\1/p' "$out")
  balance=$(sed -n 's/.*sent = logged + counted drops: \(.*\)$/\1/p' "$out")
  rates[$units]=$ours
  summary+=("$(printf '%4d units: %6s traps/s logged, snmptrapd %6s traps/s, ratio %s; sent = logged + counted drops: %s' \
    "$units" "$ours" "$ref" "$ratio" "$balance")")
done
if [ ${#storms[@]} -gt 0 ]; then
  echo "== $count traps at $rate/s"
  printf '%s\n' "${summary[@]}"
fi
# How the rate grows with the units the storm comes from, same run.
compare() {
  if [ -n "${rates[$1]:-}" ] && [ -n "${rates[$2]:-}" ] && [ "${rates[$2]}" -gt 0 ]; then
    printf '%s units / %s units: %s\n' "$1" "$2" "$(awk -v a="${rates[$1]}" -v b="${rates[$2]}" 'BEGIN { printf "%.2f", a / b }')"
  fi
}
compare 32 2
compare 1000 32

# The hostile storm, unless one storm was asked for alone.
if [ -n "$hostile_only" ] || [ -z "${3:-}" ]; then
  hostile_args=()
  if [ -n "$hostile_only" ]; then hostile_args=("$@"); fi
  echo "== hostile storm"
  run_one "the hostile storm" "$build/bench/trap_hostile_bench" "${mode[@]}" "${hostile_args[@]}"
  if ! grep -q '^ratio (our unit rate / snmptrapd unit rate, in the crowd): [0-9.]*$' "$out"; then
    echo "run_traps: no ratio printed for the hostile storm" >&2
    exit 1
  fi
fi
