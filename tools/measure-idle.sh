#!/usr/bin/env bash
# DESCRIPTION: The CPU the running game costs with no input (level 0, the guards
# moving) over SECONDS (default 10) on a private Xvfb, at a whole-number SCALE
# (default 1): the game's own share of one core and the X server's, which copies
# every picture the game sends, and their sum. Prints "key value" lines:
# cpu_game_pct, cpu_xserver_pct, cpu_total_pct.
# Usage: tools/measure-idle.sh build/gemlift [SECONDS] [SCALE]
set -euo pipefail
game=$(realpath "$1")
secs=${2:-10}
scale=${3:-1}
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }; done

work=$(mktemp -d)
trap 'kill ${gpid:-} ${xpid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
# The game keeps its settings beside itself: a copy in a folder of its own.
cp "$game" "$(dirname "$game")"/asp.bmp "$(dirname "$game")"/gemlift.bmp "$work/"
. "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb "$work/xvfb.log"
SDL_AUDIODRIVER=dummy "$work/gemlift" --scale "$scale" >"$work/game.log" 2>&1 &
gpid=$!
sleep 2
kill -0 "$gpid" 2>/dev/null || { echo "the game ended at once:" >&2; cat "$work/game.log" >&2; exit 1; }

# CPU time in nanoseconds, all threads (the scheduler's own count: clock ticks
# of 10 ms are too coarse for a program that uses a few per second).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%d\n", t }'; }
g0=$(cpu_ns "$gpid"); x0=$(cpu_ns "$xpid"); t0=$(date +%s%N)
sleep "$secs"
g1=$(cpu_ns "$gpid"); x1=$(cpu_ns "$xpid"); t1=$(date +%s%N)
awk -v g="$((g1 - g0))" -v x="$((x1 - x0))" -v t="$((t1 - t0))" 'BEGIN {
  printf "cpu_game_pct %.2f\ncpu_xserver_pct %.2f\ncpu_total_pct %.2f\n", g * 100 / t, x * 100 / t, (g + x) * 100 / t }'
