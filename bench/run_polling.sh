#!/usr/bin/env bash
# One polling pass over 1,000 simulated units (5% silent) with the five
# workers, against its floor: (silent units x time-out x (retries + 1) + live
# units x one MAC read measured alone, same run) / 5. Prints the round, the
# floor, their ratio and the process's CPU time during the round. --smoke:
# one pass.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_polling polling_bench "$@"
bench_run "$bench" --benchmark_repetitions="$(reps 5)" --benchmark_out="$tmp/out.json" \
  --benchmark_out_format=json ${bench_args[@]+"${bench_args[@]}"}
python3 - "$tmp/out.json" <<'PY2'
import json, sys
rounds = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
          if b.get("run_type") == "iteration" and b["run_name"].startswith("BM_PollingRound")]
if not rounds or any(b.get("error_occurred") for b in rounds):
    print("polling round: " + "; ".join(b.get("error_message", "") for b in rounds) or "no figure", file=sys.stderr)
    sys.exit(1)
rounds.sort(key=lambda b: b["ratio"])
b = rounds[len(rounds) // 2]
print(f"\npolling round (median of {len(rounds)}): {b['round_ms']:8.0f} ms   floor {b['floor_ms']:8.0f} ms "
      f"(MAC read alone {b['mac_read_alone_ms']:.3f} ms)   ratio {b['ratio']:5.2f}   "
      f"CPU {b['cpu_s']:.2f} s ({b['cpu_pct_of_one_core']:.0f}% of one core)")
PY2
