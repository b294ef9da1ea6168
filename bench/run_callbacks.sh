#!/usr/bin/env bash
# Short-lived clients logging in once each for minutes, their callback ports
# reused by later clients; the server's resident memory and descriptors are
# sampled, and its descriptors looked at again once the load stopped. Fails
# when a right-password login is refused or the descriptors do not come back.
#   bench/run_callbacks.sh [--smoke] [SECONDS]   (default 300; smoke 6)
source "$(dirname "$0")/bench_lib.sh"
bench_init run_callbacks callback_reuse_bench "$@"
seconds=${bench_args[0]:-300}
sizes=(--seconds "$seconds" --workers 4 --ports 8 --sample-seconds 30)
if [ "$smoke" = 1 ]; then sizes=(--seconds 6 --workers 2 --ports 3 --sample-seconds 2); fi
bench_run "$bench" "${sizes[@]}"
