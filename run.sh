#!/usr/bin/env bash
# Installs what is missing, builds the game and its sample data in release, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANTOVELLE_TESTS=OFF >/dev/null
cmake --build build/release
cd build/release/game
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  echo "No display: running headless until SIGINT or SIGTERM."
fi
exec ../brantovelle "$@"
