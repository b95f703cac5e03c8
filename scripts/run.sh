#!/usr/bin/env bash
# Installs what is missing, builds Lumaskop and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMASKOP_TESTS=OFF -DLUMASKOP_BENCH=OFF
cmake --build build/release --target lumaskop lumaskop-cli
exec ./build/release/lumaskop "$@"
