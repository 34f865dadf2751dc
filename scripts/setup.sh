#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing; with --tests also those of the
# tests, the benchmarks and the fuzz build.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libsdl2-dev libsndfile1-dev libmpg123-dev lame zlib1g-dev mold
  libfreetype-dev fonts-liberation2)
# Movies are decoded with FFmpeg's libraries.
packages+=(libavcodec-dev libavformat-dev libswscale-dev libswresample-dev)
if [ "${1:-}" = "--tests" ]; then
  # The window tests play the game on an X server of their own and send it input.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libboost-graph-dev xvfb xdotool)
  # The fuzz build (libFuzzer) needs clang 16 or later: the code initialises aggregates with
  # parentheses, which clang learnt in version 16.
  packages+=(clang-16 libclang-rt-16-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
