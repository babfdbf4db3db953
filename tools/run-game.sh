#!/usr/bin/env bash
# Builds the game and runs it, handing it this script's arguments:
# tools/run-game.sh --scale 2, tools/run-game.sh --version (see gemlift --help).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
bash tools/deps.sh $BUILD_PACKAGES
cmake -S . -B build -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
cmake --build build --target gemlift -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec build/gemlift "$@"
