#!/usr/bin/env bash
# Builds the game and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
bash tools/deps.sh $BUILD_PACKAGES
cmake -S . -B build -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
cmake --build build --target gemlift -j"$(nproc)"
exec build/gemlift
