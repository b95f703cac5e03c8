#!/usr/bin/env bash
# Installs what is missing, builds Lumaskop with its tests and benchmarks, and runs every
# test: once in a normal build (window tests headless), once more in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a minute, then
# the Windows build of the core and lumaskop-cli under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Every C++ file as .clang-format has it.
bash scripts/check_format.sh

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMASKOP_WERROR=ON
cmake --build build/test -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMASKOP_SANITIZE=ON \
  -DLUMASKOP_GUI=OFF -DLUMASKOP_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 600

# Every fuzz target for about a minute, after replaying its saved crashers.
bash scripts/fuzz.sh 60

# The Windows build of the core and lumaskop-cli, tested under Wine.
LUMASKOP_NATIVE_BUILD=build/test bash scripts/windows.sh
