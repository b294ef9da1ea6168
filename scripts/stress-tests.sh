#!/usr/bin/env bash
# Runs each end-to-end and client suite N times pinned to CORES, with another
# of them running beside it on the same cores, to shake out tests that check
# before the state they assert is there. Prints per suite its runs and
# failures (its own runs, then its runs as the suite beside another) and
# exits non-zero when any run failed. The logs of failed runs are kept in
# <build>/stress/.
#
#   scripts/stress-tests.sh [N] [CORES] [NAME-REGEX]
#
# N defaults to 30, CORES to 0,1 (taskset's list). NAME-REGEX narrows the
# suites by name (ctest -R); the suites beside are then taken among those
# selected. The build folder is FW_BUILD_DIR, else build/.
# The suites are those labelled e2e, client, shell or snmptools.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
cores=${2:-0,1}
pick=${3:-}
build=${FW_BUILD_DIR:-$top/build}
labels='^(e2e|client|shell|snmptools)$'

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "stress: N must be a positive count, not '$runs'" >&2
  exit 2
fi
if ! taskset -c "$cores" true 2>/dev/null; then
  echo "stress: taskset cannot pin to cores '$cores'" >&2
  exit 2
fi
select=(-L "$labels")
if [ -n "$pick" ]; then select+=(-R "$pick"); fi
mapfile -t suites < <(ctest --test-dir "$build" -N "${select[@]}" | awk '/Test +#[0-9]+:/ {print $3}')
mapfile -t all < <(ctest --test-dir "$build" -N -L "$labels" | awk '/Test +#[0-9]+:/ {print $3}')
if [ ${#suites[@]} -eq 0 ]; then
  echo "stress: no suites selected in $build" >&2
  exit 2
fi

logs=$build/stress
mkdir -p "$logs"
declare -A own_runs own_fails side_runs side_fails
for s in "${all[@]}"; do own_runs[$s]=0; own_fails[$s]=0; side_runs[$s]=0; side_fails[$s]=0; done

# One run of a suite on the given cores; its log kept when it failed.
run_once() { # suite tag -> status
  local log="$logs/$1.$2.log"
  if taskset -c "$cores" ctest --test-dir "$build" -R "^$1\$" --output-on-failure >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  return 1
}

# The suite beside another: run again and again until the file `stop`
# exists, each run whole; each end is written to a tally file as "ok" or
# "fail <run>".
side_loop() { # suite tally stop beside-whom
  local n=0
  while [ ! -e "$3" ]; do
    n=$((n + 1))
    if run_once "$1" "beside-$4-$n"; then echo ok >>"$2"; else echo "fail $n" >>"$2"; fi
    echo "stress: $1 beside $4: run $n $(tail -1 "$2" | cut -d' ' -f1)"
  done
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

# The suites beside: the next one selected, or with one selected the next
# of the whole list.
if [ ${#suites[@]} -gt 1 ]; then pool=("${suites[@]}"); else pool=("${all[@]}"); fi
side=-1
for s in "${suites[@]}"; do
  side=$(( (side + 1) % ${#pool[@]} ))
  [ "${pool[$side]}" = "$s" ] && side=$(( (side + 1) % ${#pool[@]} ))
  partner=${pool[$side]}
  tally=$(mktemp)
  stop=$tally.stop
  if [ "$partner" != "$s" ]; then
    (logs=$logs cores=$cores build=$build; side_loop "$partner" "$tally" "$stop" "$s") &
    partner_pid=$!
  else
    partner_pid=
  fi
  echo "stress: $s, $runs runs on cores $cores beside $partner (load $(load))"
  for ((i = 1; i <= runs; i++)); do
    own_runs[$s]=$((own_runs[$s] + 1))
    if ! run_once "$s" "run-$i"; then
      own_fails[$s]=$((own_fails[$s] + 1))
      echo "stress: $s run $i failed: $logs/$s.run-$i.log"
    else
      echo "stress: $s run $i passed ($(date -u +%H:%M:%S), load $(load))"
    fi
  done
  if [ -n "$partner_pid" ]; then
    # The suite beside ends the run it is in, so that it leaves no server
    # or folder behind.
    touch "$stop"
    wait "$partner_pid"
    ok=$(grep -c '^ok$' "$tally")
    bad=$(grep -c '^fail' "$tally")
    while read -r _ n; do
      echo "stress: $partner failed beside $s: $logs/$partner.beside-$s-$n.log"
    done < <(grep '^fail' "$tally")
    side_runs[$partner]=$((side_runs[$partner] + ok + bad))
    side_fails[$partner]=$((side_fails[$partner] + bad))
  fi
  rm -f "$tally" "$stop"
  echo "stress: $s: ${own_fails[$s]} of ${own_runs[$s]} runs failed (load $(load))"
done

echo
printf '%-40s %6s %6s %12s %12s\n' suite runs failed beside-runs beside-failed
failed=0
for s in "${all[@]}"; do
  if [ "${own_runs[$s]}" -eq 0 ] && [ "${side_runs[$s]}" -eq 0 ]; then continue; fi
  printf '%-40s %6d %6d %12d %12d\n' "$s" "${own_runs[$s]}" "${own_fails[$s]}" "${side_runs[$s]}" "${side_fails[$s]}"
  failed=$((failed + own_fails[$s] + side_fails[$s]))
done
echo "stress: cores $cores, load at the end $(load); $failed failed run(s)"
[ "$failed" -eq 0 ]
