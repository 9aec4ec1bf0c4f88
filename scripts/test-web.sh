#!/usr/bin/env bash
# Runs the browser tests: every tests/web/*_test.mjs, each a Node.js program
# that launches Debian's headless Chromium through puppeteer-core and drives
# the browser game served by skyturret-server on the API's origin.
#
#   test-web.sh [--no-build]
#
# Installs what is missing (the packages of scripts/packages-web.txt and
# scripts/packages-web-test.txt, npm, and puppeteer-core at the version
# tests/web/package-lock.json pins, into build-web/.node once), builds the
# browser game (scripts/build-web.sh) unless --no-build, starts
# skyturret-server --web build-web on a free port with a throwaway SQLite
# database, and stops it on any exit. The desktop
# build (build/, or SKYTURRET_BUILD_DIR) gives the server and the desktop
# game the tests compare with. Each test gets in its environment:
#   SKYTURRET_WEB_URL       the served page, http://HOST:PORT/skyturret.html
#   SKYTURRET_CHROMIUM      the browser
#   SKYTURRET_DESKTOP_GAME  the desktop game
#   SKYTURRET_NODE_MODULES  the folder holding puppeteer-core (also in NODE_PATH)
#   SKYTURRET_WEB_SHOTS     a folder of its own for screenshots (kept when it fails)
# and passes when it exits 0.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build_web=1
for arg in "$@"; do
  case "$arg" in
    --no-build) build_web=0 ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed -n 's/^# \{0,1\}//p'
      exit 0
      ;;
    *)
      echo "test-web: unknown option $arg (try --help)" >&2
      exit 2
      ;;
  esac
done

web="$root/build-web"
desktop="${SKYTURRET_BUILD_DIR:-$root/build}"
game="$desktop/app/skyturret"
server="$desktop/server/skyturret-server"
chromium=/usr/bin/chromium
for program in "$game" "$server"; do
  [ -x "$program" ] || {
    echo "test-web: $program is missing: build the desktop game first (scripts/build.sh build)" >&2
    exit 1
  }
done

bash scripts/install-deps.sh scripts/packages-web.txt
bash scripts/install-deps.sh scripts/packages-web-test.txt
# A Node.js from elsewhere brings its own npm; Debian's comes as a package.
command -v npm >/dev/null 2>&1 || bash scripts/install-deps.sh <(echo npm)
# Debian's Node.js modules, for a Node.js from elsewhere.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

if [ "$build_web" -eq 1 ]; then
  echo "== the browser game"
  bash scripts/build-web.sh "$web"
fi
[ -f "$web/skyturret.html" ] || {
  echo "test-web: $web/skyturret.html is missing: run without --no-build" >&2
  exit 1
}

# puppeteer-core as the lock file pins it, installed again only when the
# lock changed.
node_cache="$web/.node"
if ! cmp -s tests/web/package-lock.json "$node_cache/package-lock.json" ||
  [ ! -f "$node_cache/node_modules/puppeteer-core/package.json" ]; then
  echo "== puppeteer-core into $node_cache"
  rm -rf "$node_cache"
  mkdir -p "$node_cache"
  cp tests/web/package.json tests/web/package-lock.json "$node_cache/"
  npm ci --prefix "$node_cache" --no-audit --no-fund --loglevel=error
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/skyturret-web-test.XXXXXX")"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
finish() {
  stop_server
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

echo "== skyturret-server --web $web"
# shellcheck source=web-server.sh
source "$root/scripts/web-server.sh"
start_web_server "$server" "$web" "$scratch" || true
if [ -z "$listening" ]; then
  echo "test-web: skyturret-server did not start listening:" >&2
  cat "$scratch/server.out" "$scratch/server.log" >&2
  exit 1
fi
url="http://$listening/skyturret.html"
echo "serving $url"

export SKYTURRET_WEB_URL="$url"
export SKYTURRET_CHROMIUM="$chromium"
export SKYTURRET_DESKTOP_GAME="$game"
export SKYTURRET_NODE_MODULES="$node_cache/node_modules"
# For a test that requires puppeteer-core by name.
export NODE_PATH="$SKYTURRET_NODE_MODULES:$NODE_PATH"

failed=()
passed=0
for test in tests/web/*_test.mjs; do
  name="$(basename "$test" .mjs)"
  shots="$scratch/$name"
  mkdir -p "$shots"
  echo "== $name"
  if SKYTURRET_WEB_SHOTS="$shots" node "$test"; then
    passed=$((passed + 1))
  else
    # What it saw stays for a look.
    kept="$(mktemp -d "${TMPDIR:-/tmp}/skyturret-$name.XXXXXX")"
    cp -r "$shots/." "$kept/"
    echo "test-web: $name FAILED (its screenshots: $kept)"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "test-web: the server's log:"
  tail -n 40 "$scratch/server.log"
  echo "== browser tests: $passed passed, ${#failed[@]} failed: ${failed[*]}"
  exit 1
fi
echo "== browser tests: all $passed passed"
