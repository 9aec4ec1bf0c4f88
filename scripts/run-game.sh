#!/usr/bin/env bash
# Installs what is missing, builds the game and its server and runs the game:
# in a window where there is a display; where there is none, the bot plays a
# battle headless, a screenshot of it is saved and its path printed. Extra
# arguments go to the game.
#
# Unless the arguments name a server (--server URL, or --server none to play
# offline), a local skyturret-server runs beside the game on a loopback port,
# with its SQLite file in the game's data folder, and stops when the game
# exits: the leaderboard works out of the box, and the game is built with
# that server's store key, so the premium shop's purchases verify.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

game="build-release/app/skyturret"
server="build-release/server/skyturret-server"
# The address the game uses when no --server is given.
local_port=47615

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/skyturret"
own_server=1
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --server | --server=*) own_server=0 ;;
    --data-dir) data_dir="${args[i + 1]:-$data_dir}" ;;
    --data-dir=*) data_dir="${args[i]#--data-dir=}" ;;
  esac
done

build_options=(-DCMAKE_BUILD_TYPE=Release -DSKYTURRET_TESTS=OFF -DSKYTURRET_BENCHMARKS=OFF)
if [ "$own_server" -eq 1 ]; then
  # Purchases verify only with the public key of the server that signs them:
  # the server is built first, its database's key read (made beside the
  # SQLite file on first use), and the game built with it. The same key
  # again leaves the build as it is.
  cmake -S "$root" -B build-release -G Ninja "${build_options[@]}" >/dev/null
  cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" --target skyturret-server
  mkdir -p "$data_dir"
  if store_key="$("$server" --db "$data_dir/server.sqlite" --print-store-public-key)" &&
    [[ "$store_key" =~ ^[0-9a-f]{64}$ ]]; then
    build_options+=("-DSKYTURRET_STORE_PUBLIC_KEY=$store_key")
  else
    echo "The local server's store key could not be read; the game keeps the key it was built with." >&2
  fi
fi
bash scripts/build.sh build-release "${build_options[@]}"

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if [ "$own_server" -eq 1 ]; then
  mkdir -p "$data_dir"
  server_log="$data_dir/server.log"
  : >"$server_log"
  "$server" --db "$data_dir/server.sqlite" --port "$local_port" >"$server_log" 2>&1 &
  server_pid=$!
  # The server prints "listening on ..." once it accepts connections.
  for _ in $(seq 1 100); do
    grep -q '^listening on ' "$server_log" && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
      status=0
      wait "$server_pid" || status=$?
      server_pid=""
      if [ "$status" -eq 4 ]; then
        echo "Port $local_port is taken: the game uses the server that already listens there."
      else
        echo "The local server did not start (see $server_log); the game plays offline." >&2
      fi
      break
    fi
    sleep 0.1
  done
  [ -n "$server_pid" ] && echo "Local game server: http://127.0.0.1:$local_port/ (data in $data_dir/server.sqlite)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Exit code 3: the window could not be opened after all; play headless.
  status=0
  "$game" "$@" || status=$?
  [ "$status" -ne 3 ] && exit "$status"
fi

shots="$data_dir/screenshots"
mkdir -p "$shots"
shot="$shots/battle-$(date +%Y%m%d-%H%M%S).png"
echo "No display: the bot plays a battle headless and a screenshot of it is saved."
# Half a minute into the battle: the screenshot, then the battle's state.
printf 'wait 32\nscreenshot "%s"\nstate\nquit\n' "$shot" |
  "$game" --headless --bot --script - "$@" | grep -v '"screenshot"' || true
if [ -s "$shot" ]; then
  echo "Screenshot of the battle: $shot"
else
  echo "No screenshot was saved (see the message above)." >&2
  exit 1
fi
