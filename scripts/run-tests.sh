#!/usr/bin/env bash
# Installs what is missing, checks that no layer includes a layer above it
# and that every source file is formatted, builds the game, the tests and
# the benchmarks (warnings in our own code are errors), and runs every test
# twice: in the normal build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Between the two it builds the browser game and
# runs its tests in headless Chromium (scripts/test-web.sh). The server's
# tests run on SQLite and on a throwaway PostgreSQL cluster started here (one
# database for each of the two runs) and removed on exit, whether the tests
# passed or not.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

jobs="$(nproc 2>/dev/null || echo 2)"

echo "== layers and format"
bash scripts/check-layers.sh
bash scripts/check-format.sh

echo "== PostgreSQL for the server's tests"
mapfile -t postgres_urls < <(bash scripts/pg-cluster.sh start skyturret skyturret_asan)
[ ${#postgres_urls[@]} -eq 2 ] || { echo "run-tests: the PostgreSQL cluster did not start" >&2; exit 1; }
trap 'bash scripts/pg-cluster.sh stop "${postgres_urls[0]}"' EXIT

# Each of the two runs has a database of its own.
export SKYTURRET_TEST_POSTGRES="${postgres_urls[0]}"
echo "== build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKYTURRET_WERROR=ON
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

# The browser build keeps its libraries' objects in build-web/.build, so a
# second run only relinks; its test drives it in headless Chromium, served
# by the skyturret-server just built.
echo "== browser build and tests"
bash scripts/test-web.sh

export SKYTURRET_TEST_POSTGRES="${postgres_urls[1]}"
echo "== sanitizer build"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSKYTURRET_SANITIZE=ON -DSKYTURRET_BENCHMARKS=OFF -DSKYTURRET_WERROR=ON
echo "== sanitizer tests"
# The leak check does not follow the dynamic thread-local storage of the
# libraries the GL driver loads and unloads: reading a stale block of it made
# the check itself crash at exit, after a passing test.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$root/tests/leak_suppressions.txt" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== all tests passed"
