#!/usr/bin/env bash
# Makes docs/first-view.png, the README's picture of a new game's first view. The game, built in
# release with its sample data, runs without a window in a copy of its installation with settings of
# its own (the defaults, 800x600, without the tutorial's pages): it starts a new game at once ("-newgame"), writes the 20th frame
# of the battle screen ("-frame_") and ends. ImageMagick's convert makes the frame a compressed PNG.
# BUILD_DIR names the build folder (default build/release, the one run.sh builds).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
if ! command -v convert >/dev/null; then
  echo "ImageMagick's convert is needed (apt-get install imagemagick)" >&2
  exit 1
fi
bash scripts/setup.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANTOVELLE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target brantovelle game_data
game=$(cd "$build" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$game/game" "$tmp/work"
mkdir -p "$tmp/config/brantovelle" "$tmp/runtime"
# The landing's tutorial page waits for a key over the battle screen: the picture is taken without it.
printf '[Game Specific Settings]\n"ShowTutorial"=dword:00000000\n' >"$tmp/config/brantovelle/Software.Quelm Interactive.Brantovelle.txt"
if ! (cd "$tmp/work" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 "$game/brantovelle" -newgame "-frame_$tmp/first-view.bmp" \
  >"$tmp/log" 2>&1) || [ ! -s "$tmp/first-view.bmp" ]; then
  cat "$tmp/log" >&2
  echo "The game wrote no picture of its first view." >&2
  exit 1
fi
mkdir -p docs
convert "$tmp/first-view.bmp" -strip -define png:compression-level=9 docs/first-view.png
echo "docs/first-view.png: $(identify -format '%wx%h' docs/first-view.png), $(stat -c %s docs/first-view.png) bytes"
