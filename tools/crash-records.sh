#!/usr/bin/env bash
# DESCRIPTION: The long crash test of the records: builds gemlift-records-writer
# (in build/) and kills it with SIGKILL at every system call of its write, then
# 300 times just after the rename that replaces the settings file and 300 times
# at random calls (tests/crash/crash_records.sh; CTest runs a short version).
# Needs strace. Prints the figures: how often the file was the old or the new
# one, mixed tables and temporary files left after the next start (all 0).
# Usage: tools/crash-records.sh [KILLS]   (kills of each kind, 300 unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build --target gemlift-records-writer -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
exec tests/crash/crash_records.sh build/gemlift-records-writer "${1:-300}"
