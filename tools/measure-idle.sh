#!/usr/bin/env bash
# Measures the CPU the running game uses with no input (guards moving) over
# SECONDS (default 10) under Xvfb. Prints the share of one core.
# Usage: tools/measure-idle.sh build/gemlift [SECONDS]
set -euo pipefail
game=$1
secs=${2:-10}
disp=":$((RANDOM % 400 + 200))"
Xvfb "$disp" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill $gpid $xpid 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$disp SDL_AUDIODRIVER=dummy "$game" >/dev/null 2>&1 &
gpid=$!
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$gpid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$secs"
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" 'BEGIN { printf "CPU over %d s: %.2f%% of one core\n", s, (b - a) * 100 / hz / s }'
