# Sourced by the browser test and benchmark: starts skyturret-server with the
# browser game on a free loopback port.
#   start_web_server SERVER WEB_DIR SCRATCH [server options...]
# Sets server_pid, and listening to its "HOST:PORT" once it accepts
# connections; returns 1 (the server's output in SCRATCH/server.out and
# SCRATCH/server.log) when it did not start. The caller stops it.
start_web_server() {
  local server="$1" web="$2" scratch="$3"
  shift 3
  "$server" --db "$scratch/server.sqlite" --address 127.0.0.1 --port 0 --web "$web" "$@" \
    >"$scratch/server.out" 2>"$scratch/server.log" &
  server_pid=$!
  listening=""
  for _ in $(seq 1 300); do
    listening="$(sed -n 's/^listening on \(.*\)$/\1/p' "$scratch/server.out" | head -n 1)"
    [ -n "$listening" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}
