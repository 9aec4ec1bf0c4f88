#!/usr/bin/env bash
# Builds the browser version of the game into build-web/: skyturret.html, its
# script, its wasm and the content package (served by
# `skyturret-server --web build-web`). Installs what is missing (Debian's
# emscripten), fetches the sources of SDL2, SDL2_mixer, Bullet, FreeType and libsodium
# from Debian's own source packages once, and builds them with the game.
#
# Everything but the page lives in dot-folders beside it (the server serves
# no hidden path): build-web/.sources (the unpacked packages and a private
# apt state: the system's apt configuration is not touched) and
# build-web/.build (the CMake build, which keeps the libraries' objects).
#   build-web.sh [OUT_DIR] [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build-web}"
[ $# -gt 0 ] && shift
mkdir -p "$out"
out="$(cd "$out" && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages-web.txt"

# Debian's emscripten runs its JavaScript tools on Node.js with the modules
# Debian packages (acorn); a Node.js from elsewhere looks for them there too.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

sources="$out/.sources"
packages=(libsdl2 libsdl2-mixer bullet freetype libsodium)
fetched="$sources/fetched"
if [ ! -f "$fetched" ] || [ "$(cat "$fetched")" != "${packages[*]}" ]; then
  echo "== fetching the sources of ${packages[*]}"
  rm -rf "$sources"
  apt="$sources/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
  # The system's own archives, as source entries, in a private apt state.
  : >"$apt/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt/sources.list"
  fi
  for file in /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$file" >>"$apt/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed 's/^Types: deb$/Types: deb-src/' "$file" >"$apt/parts/$(basename "$file")"
  done
  apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${apt_options[@]}" update -qq
  mkdir -p "$sources/packages"
  (cd "$sources/packages" && apt-get "${apt_options[@]}" source -qq --download-only "${packages[@]}")
  for dsc in "$sources/packages"/*.dsc; do
    (cd "$sources" && dpkg-source --no-check -x "$dsc" >/dev/null)
  done
  rm -rf "$apt" "$sources/packages"
  rm -f "$sources"/*.tar.* "$sources"/*.asc
  echo "${packages[*]}" >"$fetched"
fi

echo "== building the browser game"
tree="$out/.build"
emcmake cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKYTURRET_WEB_SOURCES="$sources" \
  -DSKYTURRET_WEB_OUTPUT="$out" "$@" >/dev/null
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)"
# Compressed once here, so the server sends these as they are instead of
# compressing each rebuilt file on its first request.
for file in "$out"/skyturret.html "$out"/skyturret.js "$out"/skyturret.wasm "$out"/skyturret.data; do
  if [ ! -f "$file.gz" ] || [ "$file" -nt "$file.gz" ]; then
    gzip -9 -k -f -n "$file"
  fi
done
echo "built: $out/skyturret.html"
