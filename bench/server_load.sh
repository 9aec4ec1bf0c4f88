#!/usr/bin/env bash
# Load benchmark of skyturret-server with wrk, on loopback:
#
#   bench/server_load.sh [BUILD_DIR] [--postgres URL]
#
# Starts a server on a fresh SQLite file in a temporary folder (or on the
# PostgreSQL database of URL), creates ACCOUNTS accounts with a score each,
# and measures requests per second and p50/p99 latency at CONNECTIONS
# concurrent connections for SECONDS seconds: top-ten reads, then a mix of
# score posts (POST_PERCENT) and top-ten reads. Beside them it measures the
# commit rate of SQLite on the temporary folder's disk with the server's
# settings (WAL, synchronous FULL, one immediate transaction per commit),
# which bounds the rate of score posts on SQLite.
#
# The server's limits would refuse a load test (60 writes a minute per
# session), so it runs with --write-limit and the log-in limits raised, and
# with a cheap password hash for the set-up's account creations; its access
# log goes to a file in the temporary folder, as in a real deployment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
postgres=""
while [ $# -gt 0 ]; do
  case "$1" in
    --postgres) postgres="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
server="$build/server/skyturret-server"
[ -x "$server" ] || { echo "server_load: no $server; build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "server_load: wrk is missing (package wrk)" >&2; exit 1; }

seconds="${SECONDS_PER_RUN:-10}"
connections="${CONNECTIONS:-64}"
accounts="${ACCOUNTS:-200}"
wrk_threads="${WRK_THREADS:-4}"
server_threads="${SERVER_THREADS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
post_percent="${POST_PERCENT:-20}"

tmp="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -n "$postgres" ]; then database=(--postgres "$postgres"); label="PostgreSQL"; else
  database=(--db "$tmp/load.sqlite"); label="SQLite"; fi
"$server" "${database[@]}" --port 0 --threads "$server_threads" --write-limit 100000000 \
  --login-limit 1000000 --address-login-limit 1000000 --argon-ops 1 --argon-mem-kib 8 \
  >"$tmp/server.out" 2>"$tmp/server.log" &
server_pid=$!
for _ in $(seq 300); do
  grep -q '^listening on ' "$tmp/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.log" >&2; exit 1; }
  sleep 0.1
done
port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$tmp/server.out")"
[ -n "$port" ] || { echo "server_load: the server did not start" >&2; cat "$tmp/server.log" >&2; exit 1; }
base="http://127.0.0.1:$port"

# Accounts with a score each: a board of this run's own.
run="$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
board="bench_$run"
: >"$tmp/tokens"
for i in $(seq "$accounts"); do
  reply="$(curl -s -X POST -H 'Content-Type: application/json' \
    -d "{\"name\": \"bench-$run-$i\", \"password\": \"12345\"}" "$base/api/v1/accounts")"
  token="$(printf '%s' "$reply" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')"
  [ -n "$token" ] || { echo "server_load: no account: $reply" >&2; exit 1; }
  echo "$token" >>"$tmp/tokens"
  curl -s -o /dev/null -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "{\"score\": \"$i\"}" "$base/api/v1/leaderboards/$board/scores"
done

echo "== skyturret-server on $label: $server_threads I/O threads, $connections connections, ${seconds}s a run, $accounts accounts"
for mode in top mix; do
  TOKENS="$tmp/tokens" BOARD="$board" MODE="$mode" POST_PERCENT="$post_percent" \
    wrk -t "$wrk_threads" -c "$connections" -d "${seconds}s" -s "$root/bench/server_load.lua" "$base" |
    grep -E '^(top|mix):'
done

if [ -z "$postgres" ] && command -v sqlite3 >/dev/null; then
  commits=2000
  {
    echo "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
    echo "CREATE TABLE best (account INTEGER PRIMARY KEY, points INTEGER);"
    for i in $(seq "$commits"); do echo "BEGIN IMMEDIATE; INSERT OR REPLACE INTO best VALUES ($((i % 64)), $i); COMMIT;"; done
  } >"$tmp/commits.sql"
  start="$(date +%s%N)"
  sqlite3 "$tmp/commits.sqlite" <"$tmp/commits.sql" >/dev/null
  end="$(date +%s%N)"
  echo "SQLite commits on this disk: $(( commits * 1000000000 / (end - start) )) per second (WAL, synchronous FULL, one row each)"
fi
