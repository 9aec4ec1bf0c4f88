#!/usr/bin/env bash
# The browser game's benchmark (bench/web_bench.mjs): download size, load to
# main menu, and the frames per second of a bot battle in headless Chromium
# with SwiftShader at 1280x720. Serves build-web with skyturret-server --web
# on a free port for the run; puppeteer-core comes from the browser tests'
# cache (scripts/test-web.sh installs it).
#   web_bench.sh [BUILD_DIR] [--seconds N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build="$1"
  shift
fi
build="$(cd "$build" && pwd)"
web="$root/build-web"
server="$build/server/skyturret-server"
modules="$web/.node/node_modules"
[ -x "$server" ] || { echo "web_bench: $server is missing: build the desktop game first" >&2; exit 1; }
[ -f "$web/skyturret.html" ] || { echo "web_bench: $web/skyturret.html is missing: bash scripts/build-web.sh" >&2; exit 1; }
[ -d "$modules/puppeteer-core" ] || { echo "web_bench: no puppeteer-core in $modules: run scripts/test-web.sh once" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/skyturret-web-bench.XXXXXX")"
server_pid=""
finish() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

# shellcheck source=../scripts/web-server.sh
source "$root/scripts/web-server.sh"
start_web_server "$server" "$web" "$scratch" --no-access-log || true
[ -n "$listening" ] || { echo "web_bench: the server did not start:" >&2; cat "$scratch/server.log" >&2; exit 1; }

export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
SKYTURRET_WEB_URL="http://$listening/skyturret.html" SKYTURRET_NODE_MODULES="$modules" \
  node "$root/bench/web_bench.mjs" "$web" "$@"
