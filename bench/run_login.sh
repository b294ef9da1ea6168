#!/usr/bin/env bash
# Logins under load: 20 parallel clients x 500 login+read (refusals counted,
# against the same reads without a login) and an honest login's time while 20
# clients from another address stall their callbacks (against the same login
# with nobody stalling), same run. The client is pinned like the server.
# --smoke: 4 clients x 20 rounds, 4 stalling.
source "$(dirname "$0")/bench_lib.sh"
bench_init run_login login_bench "$@"
sizes=(--clients 20 --rounds 500 --stallers 20)
if [ "$smoke" = 1 ]; then sizes=(--clients 4 --rounds 20 --stallers 4); fi
bench_run taskset -c 0-3 "$bench" "${sizes[@]}" "${bench_args[@]}" | tee "$tmp/out.txt"
for line in "parallel logins:" "stalling clients:"; do
  grep "^$line" "$tmp/out.txt" | grep -q "ratio [0-9]" || { echo "run_login: no ratio for \"$line\"" >&2; exit 1; }
done
