#!/usr/bin/env bash
# DESCRIPTION: The endurance run: builds gemlift-soak under AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-soak/) and plays the full session on the
# headless backend: a million timer ticks, 10,000 repaints, 1,000 level advances,
# 100 new games and 1,000 games played to their end (name box, table written and
# shown, "Play again?", options written). Fails when live objects or resident
# memory grow after the first game, when the program's folder holds anything but
# the settings file, or on any fault the sanitizers find. Takes a few minutes.
# Usage: tools/run-soak.sh [gemlift-soak arguments, e.g. --ticks 100000]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-soak -DGEMLIFT_SANITIZE=ON -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
cmake --build build-soak --target gemlift-soak -j"$(nproc)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
# Leaks found at exit fail the run as well.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
exec build-soak/gemlift-soak "$@"
