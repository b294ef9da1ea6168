#!/usr/bin/env bash
# The desktop client (offscreen) connecting to the real server program with
# a registered fleet of 10,000 and of 100,000 units: connect -> tree and
# unit list filled, against the remote calls that needs made by a minimal
# client, same run; with the GUI thread's longest gap while filling, while
# the root is expanded again and while a folder of every unit is expanded
# (the *_gap_ms counters), and peak memory.
# --smoke: one small fleet, two repetitions (a few seconds).
# --pauses [RUNS]: only the pause an operator sees: RUNS fills (default 20)
#   of 100,000 units with the connection watch on, each run's longest GUI
#   pause from the connect until three seconds after the tree and the list
#   are filled; FW_FILL_SCREENSHOTS=1 grabs the window every 200 ms beside.
# --program [RUNS]: the same with the real client program under Xvfb, filling
#   from this benchmark's server: its main thread's event-loop calls (poll)
#   traced by strace for FW_FILL_SECONDS (default 40) from its start, each
#   run's longest time between two, and the remote calls its main thread
#   made (GIOP messages it sent); FW_FILL_SCREENSHOTS=1 has xwd take the
#   screen every 200 ms beside.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
bench="$build/bench/client_fill_bench"
if [ ! -x "$bench" ]; then
  echo "run_client_fill: $bench is missing; build first (scripts/build.sh)" >&2
  exit 1
fi
sizes=(10000 100000)
reps=5
out=$(mktemp "${TMPDIR:-/tmp}/client_fill_bench.XXXXXX.json")
trap 'rm -f "$out"' EXIT
if [ "${1:-}" = "--pauses" ]; then
  runs=${2:-20}
  units=${FW_FILL_UNITS:-100000}
  echo "fleet of $units units, $runs fills, screenshots: $(if [ -n "${FW_FILL_SCREENSHOTS:-}" ]; then echo every 200 ms; else echo none; fi)"
  FW_FILL_UNITS=$units QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" \
    --benchmark_filter=BM_ClientFillPause --benchmark_repetitions="$runs" \
    --benchmark_out="$out" --benchmark_out_format=json >/dev/null
  python3 - "$out" <<'PY'
import json, statistics, sys
runs = [b["gui_longest_pause_ms"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") == "iteration" and "gui_longest_pause_ms" in b]
if not runs:
    sys.exit("run_client_fill: no fill finished")
print("longest GUI pause per run (ms): " + " ".join(f"{r:.0f}" for r in runs))
print(f"runs {len(runs)}: min {min(runs):.0f}, median {statistics.median(runs):.0f}, max {max(runs):.0f} ms")
PY
  exit
fi
if [ "${1:-}" = "--program" ]; then
  runs=${2:-20}
  units=${FW_FILL_UNITS:-100000}
  seconds=${FW_FILL_SECONDS:-40}
  client="$build/client/app/fleetwarden-client"
  for tool in Xvfb strace xwd; do
    command -v $tool >/dev/null || { echo "run_client_fill: $tool is missing (scripts/setup.sh)" >&2; exit 1; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/client_fill_program.XXXXXX")
  xvfb_pid=
  shooter_pid=
  coproc SERVE { FW_FILL_UNITS=$units "$bench" --serve; }
  server_pid=$SERVE_PID
  serve_in=${SERVE[1]}
  # The server ends with its standard input, and stops its world as it goes.
  finish() {
    for pid in $shooter_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    exec {serve_in}>&-
    wait "$server_pid" 2>/dev/null || true
    rm -rf "$work" "$out"
  }
  trap finish EXIT
  read -r port user password <&"${SERVE[0]}" || { echo "run_client_fill: the server did not start" >&2; exit 1; }
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  sleep 1
  echo "fleet of $units units, $runs runs of the client program, ${seconds} s each, screenshots: $(if [ -n "${FW_FILL_SCREENSHOTS:-}" ]; then echo every 200 ms; else echo none; fi)"
  for run in $(seq "$runs"); do
    rm -rf "$work/root"; mkdir "$work/root"
    if [ -n "${FW_FILL_SCREENSHOTS:-}" ]; then
      ( while :; do xwd -root -silent -display "$display" >/dev/null 2>&1; sleep 0.2; done ) &
      shooter_pid=$!
    fi
    # strace without -f follows the main thread alone.
    # Its sends too: a remote call made on the main thread shows as a GIOP
    # message sent from it.
    printf '%s\n' "$password" | DISPLAY=$display strace -tt -T -e trace=poll,ppoll,sendto,sendmsg,writev \
      -o "$work/trace" \
      "$client" --root "$work/root" --connect "127.0.0.1:$port" --user "$user" --password-stdin \
      >"$work/client.log" 2>&1 &
    tracer=$!
    sleep "$seconds"
    pkill -TERM -P "$tracer" 2>/dev/null || true
    wait "$tracer" 2>/dev/null || true
    if [ -n "$shooter_pid" ]; then kill "$shooter_pid" 2>/dev/null || true; wait "$shooter_pid" 2>/dev/null || true; shooter_pid=; fi
    python3 - "$work/trace" "$run" >>"$work/runs" <<'PY'
import re, sys
line = re.compile(r"^(\d+):(\d+):(\d+\.\d+) p?poll\(.*<(\d+\.\d+)>$")
calls = []
for text in open(sys.argv[1]):
    m = line.match(text.strip())
    if m:
        h, mi, s, took = m.groups()
        calls.append((int(h) * 3600 + int(mi) * 60 + float(s), float(took)))
if len(calls) < 2:
    sys.exit(f"run {sys.argv[2]}: no event-loop calls traced")
start = calls[0][0]
gap, at = max(((b[0] - (a[0] + a[1])), a[0] + a[1] - start) for a, b in zip(calls, calls[1:]))
remote = sum(1 for text in open(sys.argv[1]) if re.search(r'(sendto|sendmsg|writev)\(.*"GIOP', text))
print(f"{gap * 1000:.1f} {at:.2f} {remote}")
PY
    read -r gap at remote < <(tail -1 "$work/runs")
    echo "run $run: longest pause ${gap} ms, from ${at} s after the first event-loop call; remote calls from the main thread: ${remote}"
  done
  python3 - "$work/runs" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
runs = [float(r[0]) for r in rows]
print("longest pause per run (ms): " + " ".join(f"{r:.0f}" for r in runs))
print(f"runs {len(runs)}: min {min(runs):.0f}, median {statistics.median(runs):.0f}, max {max(runs):.0f} ms; "
      f"remote calls from the main thread in all: {sum(int(r[2]) for r in rows)}")
PY
  exit
fi
if [ "${1:-}" = "--smoke" ]; then
  sizes=(500)
  reps=2
  shift
fi
for n in "${sizes[@]}"; do
  echo "fleet of $n units"
  FW_FILL_UNITS=$n QT_QPA_PLATFORM=offscreen "$bench" --benchmark_repetitions=$reps \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"
  python3 "$top/bench/ratios.py" "$out" "client fill $n=BM_RemoteCallsOnly,BM_ClientFill" | tee "$out.ratio"
  grep -q ratio "$out.ratio" || { echo "run_client_fill: no ratio printed" >&2; rm -f "$out.ratio"; exit 1; }
  rm -f "$out.ratio"
done
