#!/usr/bin/env bash
# A scalar settings group read by a client (session -> server program ->
# simulated unit) against a GET of the same OIDs on a Net-SNMP session kept
# open to the same unit in a process of its own (direct_get), same run:
# medians and ratios over SNMPv2c and SNMPv3, unpinned and with every process
# (client, server, units, direct_get) pinned to one CPU; SNMP messages the
# unit receives per read; reads per second of 1, 4 and 16 parallel clients
# against 1, 4 and 16 direct_get processes on the same three units, with 6
# and with 100,006 units registered, and of 16 clients against 16 direct_get
# processes with 100 units running (FW_BENCH_LIVE, default 100); on the three
# units and on those, 16 clients also against a bare ORB process making the
# same GETs (orb_floor), same run; resident memory and start-up time of the
# server in both cases (a start on data sources a first start has set up, and
# that first start). FW_BENCH_MANY (default 100000) sets the larger fleet,
# FW_BENCH_CPU (default 0) the CPU of the pinned runs. Pinned, it also times a
# direct GET of every cell the server's GET carries (the group's and the MAC
# check's two), that GET relayed over TCP by a bare process (relay_floor) and
# the same remote call served by a bare ORB process making that GET
# (orb_floor), to show where the gap goes. --smoke: small counts,
# one repetition, a few seconds.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_e2e e2e_bench "$@"
many=${FW_BENCH_MANY:-100000}
live=${FW_BENCH_LIVE:-100}
cpu=${FW_BENCH_CPU:-0}
if [ "$smoke" = 1 ]; then
  many=1000
  live=10
  export FW_BENCH_DIRECT_GETS=${FW_BENCH_DIRECT_GETS:-200}
fi
run() {  # OUT [taskset args...] -- bench args...
  local out=$1; shift
  bench_run "$@" --benchmark_repetitions="$(reps 5)" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json $(smoke_args) ${bench_args[@]+"${bench_args[@]}"} >/dev/null
}
echo "== few units, unpinned"
run "$tmp/few.json" "$bench"
echo "== few units, every process pinned to CPU $cpu (the units are the benchmark's children: pinned with it)"
# Repetitions interleaved, so a change in the machine's load meanwhile falls on
# ours and on the reference alike (only here: elsewhere a login or a restart
# must come after the reads).
run "$tmp/pinned.json" taskset -c "$cpu" "$bench" --benchmark_enable_random_interleaving=true \
  --benchmark_filter='^(DirectGet|DirectGetV3|DirectGetWithCheck|DirectGetWithCheckV3|RelayFloor|RelayFloorV3|OrbFloor|OrbFloorV3|ClientRead|ClientReadV3|ClientRoundTrip)/'
echo "== $many more units registered"
FW_BENCH_EXTRA_UNITS=$many run "$tmp/many.json" "$bench" --benchmark_filter='^(ParallelClients|ServerFootprint)'
echo "== 16 parallel readers spread over $live running units"
FW_BENCH_LIVE_UNITS=$live run "$tmp/live.json" "$bench" --benchmark_filter='^Parallel(Clients|DirectGets|OrbFloor).*threads:16$'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
python3 "$top/bench/ratios.py" "$tmp/few.json" \
  "group read v2c, unpinned=DirectGet/iterations:1,ClientRead" \
  "remote call without work, unpinned=DirectGet/iterations:1,ClientRoundTrip" \
  "group read v3 (SHA/DES), unpinned=DirectGetV3/iterations:1,ClientReadV3" || status=1
# Unpinned, a direct GET pays cross-CPU wake-ups that a read through the
# server partly hides: the unpinned reads also against the direct GET pinned.
python3 - "$top/bench" "$tmp/few.json" "$tmp/pinned.json" <<'PY' || status=1
import sys
sys.path.insert(0, sys.argv[1])
from ratios import load
few, _ = load(sys.argv[2])
pinned, _ = load(sys.argv[3])
failed = False
for label, read, direct in (("v2c", "ClientRead", "DirectGet/iterations:1"),
                            ("v3 (SHA/DES)", "ClientReadV3", "DirectGetV3/iterations:1")):
    ours, ref = few.get(read), pinned.get(direct)
    if ours is None or ref is None or ref <= 0:
        print(f"group read {label}, unpinned against the pinned direct GET: no figure", file=sys.stderr)
        failed = True
        continue
    print(f"group read {label}, unpinned against the direct GET pinned to one CPU: {direct} {ref:10.1f} us   "
          f"{read} {ours:10.1f} us   ratio {ours / ref:5.2f}")
sys.exit(1 if failed else 0)
PY
python3 "$top/bench/ratios.py" "$tmp/pinned.json" \
  "group read v2c, pinned to one CPU=DirectGet/iterations:1,ClientRead" \
  "group read v3 (SHA/DES), pinned to one CPU=DirectGetV3/iterations:1,ClientReadV3" \
  "remote call without work, pinned=DirectGet/iterations:1,ClientRoundTrip" || status=1
# Not the goal's reference: where the gap goes. A direct GET of every cell
# the server's GET carries (the group's and the MAC check's) shows the unit's
# share; the same GET relayed over TCP by a bare process shows what any read
# through a server costs here; the same remote call served by a bare ORB
# process that makes that GET and nothing else shows the interface's own cost.
echo "-- where the gap goes (pinned):"
python3 "$top/bench/ratios.py" "$tmp/pinned.json" \
  "v2c, direct GET of the same cells, MAC check's included=DirectGet/iterations:1,DirectGetWithCheck/iterations:1" \
  "v2c, bare TCP relay into that GET=DirectGet/iterations:1,RelayFloor/iterations:1" \
  "v2c, the remote call served by a bare ORB making that GET=DirectGet/iterations:1,OrbFloor" \
  "v2c, group read against that bare ORB=OrbFloor,ClientRead" \
  "v3, direct GET of the same cells, MAC check's included=DirectGetV3/iterations:1,DirectGetWithCheckV3/iterations:1" \
  "v3, bare TCP relay into that GET=DirectGetV3/iterations:1,RelayFloorV3/iterations:1" \
  "v3, the remote call served by a bare ORB making that GET=DirectGetV3/iterations:1,OrbFloorV3" \
  "v3, group read against that bare ORB=OrbFloorV3,ClientReadV3" || status=1
python3 - "$tmp/few.json" "$tmp/many.json" "$tmp/live.json" <<'PY' || status=1
import json, sys
def load(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") in ("median", None) and not b.get("error_occurred"):
            out.setdefault(b["run_name"].replace("/real_time", "").replace("/manual_time", ""), b)
    return out
few, many, live = load(sys.argv[1]), load(sys.argv[2]), load(sys.argv[3])
failed = False
for name in ("ClientRead", "ClientReadV3"):
    if name in few:
        print(f"SNMP messages per read ({name}): {few[name].get('exchanges_per_read', 0):.2f}")
one = few.get("ParallelClients/threads:1", {}).get("items_per_second")
for threads in (1, 4, 16):
    key = f"ParallelClients/threads:{threads}"
    direct = few.get(f"ParallelDirectGets/iterations:1/threads:{threads}", {}).get("reads_per_second")
    a, b = few.get(key, {}), many.get(key, {})
    if not (a and b and direct):
        print(f"{threads} clients: no figure", file=sys.stderr)
        failed = True
        continue
    print(f"{threads:2d} clients: {a['items_per_second']:8.0f} reads/s against {direct:8.0f} of {threads} direct_get "
          f"processes, ratio {a['items_per_second'] / direct:5.2f}; "
          f"{b['items_per_second']:8.0f} reads/s with {b['units_registered']:.0f} units registered, "
          f"ratio {b['items_per_second'] / a['items_per_second']:5.2f} to {a['units_registered']:.0f}"
          + (f"; {a['items_per_second'] / one:5.2f}x one client" if one else ""))
# 16 readers on each fleet: ours, the bare ORB floor and 16 direct_get
# processes, all three from the same run.
print(f"{'16 parallel readers, reads/s:':<30}{'ours':>9}{'orb floor':>11}{'16 direct_get':>15}"
      f"{'ours/direct':>13}{'floor/direct':>14}{'ours/floor':>12}")
for fleet in (few, live):
    ours = fleet.get("ParallelClients/threads:16", {}).get("items_per_second")
    floor = fleet.get("ParallelOrbFloor/threads:16", {})
    direct = fleet.get("ParallelDirectGets/iterations:1/threads:16", {}).get("reads_per_second")
    if not (ours and floor and direct):
        print("16 parallel readers: no figure", file=sys.stderr)
        failed = True
        continue
    rate = floor["items_per_second"]
    label = f"  on {floor['units_read']:.0f} units:"
    print(f"{label:<30}{ours:9.0f}{rate:11.0f}{direct:15.0f}"
          f"{ours / direct:13.2f}{rate / direct:14.2f}{ours / rate:12.2f}")
a, b = few.get("ServerFootprint/iterations:1"), many.get("ServerFootprint/iterations:1")
if not (a and b):
    print("server footprint: no figure", file=sys.stderr)
    sys.exit(1)
for key, label in (("startup_ms", "server start-up:"), ("first_start_ms", "first start:    ")):
    print(f"{label} {a[key]:7.0f} ms with {a['units_registered']:.0f} units, "
          f"{b[key]:7.0f} ms with {b['units_registered']:.0f} units, ratio {b[key] / a[key]:5.2f}")
print(f"server RSS:      {a['rss_MB']:7.1f} MB with {a['units_registered']:.0f} units, "
      f"{b['rss_MB']:7.1f} MB with {b['units_registered']:.0f} units, ratio {b['rss_MB'] / a['rss_MB']:5.2f}")
sys.exit(1 if failed else 0)
PY
exit "$status"
