#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test (each benchmark among them, once for a moment). The fuzz build is checked by
# building one of its fuzzers with clang and running it briefly.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh --tests
# Warnings are errors where BRANTOVELLE_WERROR=ON (as .ci/run sets it); set anew each run, so a
# build folder that CI used once warns again for a developer.
werror=${BRANTOVELLE_WERROR:-OFF}
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRANTOVELLE_SANITIZE=ON -DBRANTOVELLE_BATCH_BUILD=ON -DBRANTOVELLE_BENCH=ON -DBRANTOVELLE_WERROR="$werror" >/dev/null
cmake --build build/asan
CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTOVELLE_FUZZ=ON -DBRANTOVELLE_BATCH_BUILD=ON -DBRANTOVELLE_WERROR="$werror" >/dev/null
cmake --build build/fuzz --target fuzz_Dib
found=$(mktemp -d)
if ! build/fuzz/fuzz/fuzz_Dib -runs=2000 "$found" fuzz/corpus/Dib >"$found/log" 2>&1; then
  cat "$found/log"
  exit 1
fi
rm -rf "$found"
cd build/asan
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --output-on-failure -j "$(nproc)"
