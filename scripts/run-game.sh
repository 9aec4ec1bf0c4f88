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
# that server's store key, so the premium shop's purchases verify. The
# local server also serves the browser version of the game (built into
# build-web/ by scripts/build-web.sh) on the same address: the script prints
# the address a phone opens. It listens on loopback unless
# SKYTURRET_ADDRESS names another address (0.0.0.0: every interface, so a
# phone on the same network can reach it); SKYTURRET_WEB=0 skips the
# browser version.
#
# `run-game.sh --serve` runs only the local server with the browser version,
# until Ctrl-C: for phones, on a machine with or without a display.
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
serve_only=0
if [ "${1:-}" = "--serve" ]; then
  serve_only=1
  shift
fi
address="${SKYTURRET_ADDRESS:-127.0.0.1}"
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

web_options=()
if [ "$own_server" -eq 1 ] && [ "${SKYTURRET_WEB:-1}" != "0" ]; then
  # The browser version, with the same store key. Its first build installs
  # emscripten and fetches its libraries' sources; later ones take seconds.
  mkdir -p "$data_dir"
  web_log="$data_dir/web-build.log"
  echo "Building the browser version (log: $web_log)"
  web_build_options=()
  for option in "${build_options[@]}"; do
    case "$option" in -DSKYTURRET_STORE_PUBLIC_KEY=*) web_build_options+=("$option") ;; esac
  done
  if bash scripts/build-web.sh "$root/build-web" "${web_build_options[@]}" >"$web_log" 2>&1; then
    web_options=(--web "$root/build-web")
  else
    echo "The browser version could not be built (see $web_log); the game runs without it." >&2
  fi
fi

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
  "$server" --db "$data_dir/server.sqlite" --port "$local_port" --address "$address" "${web_options[@]}" \
    >"$server_log" 2>&1 &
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
  if [ -n "$server_pid" ]; then
    echo "Local game server on $address:$local_port (data in $data_dir/server.sqlite)"
    # The server names the addresses a phone can open the page at.
    for _ in $(seq 1 20); do
      grep -q '^web: ' "$server_log" && break
      [ ${#web_options[@]} -eq 0 ] && break
      sleep 0.1
    done
    grep '^web: ' "$server_log" | sed 's/^web: /Play in a browser (a phone on the same network too): /' || true
  fi
fi

if [ "$serve_only" -eq 1 ]; then
  if [ -z "$server_pid" ]; then
    echo "No local server runs: nothing to serve." >&2
    exit 1
  fi
  echo "Serving until Ctrl-C."
  trap 'stop_server; exit 0' INT TERM
  wait "$server_pid" || true
  server_pid=""
  exit 0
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
