# Sourced by the install checks: failing with a line, and starting and
# stopping the server under test. Needs $work, $info and $warden_port, and
# keeps the running server's pid in $server_pid.
fail() { echo "install: $*" >&2; exit 1; }
# Runs a server command in the background until it answers
# GetWardenServerInfo on $warden_port; its answer is left in $answer.
start_server() {
  "$@" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 150); do
    if answer=$("$info" 127.0.0.1 "$warden_port" 2>/dev/null); then return 0; fi
    kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; fail "the server ($*) stopped"; }
    sleep 0.1
  done
  cat "$work/server.log"
  fail "the server ($*) did not answer GetWardenServerInfo"
}
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  server_pid=
}
