#!/usr/bin/env bash
# DESCRIPTION: What a running program costs with no input over SECONDS (default
# 10) on a private Xvfb, at a whole-number SCALE (default 1) or, with "full",
# in fullscreen on a 1920 x 1080 screen: for the game (level 0, the guards
# moving) or the floor program (gemlift-floor, putting the game's rectangles
# plainly; its --rects FILE among the ARGS), its own share of one core and the X
# server's, which copies every picture it sends, their sum, and how often it
# wakes up (voluntary context switches of all its threads). Prints "key value"
# lines: cpu_program_pct, cpu_xserver_pct, cpu_total_pct, wakeups_per_s. With
# GEMLIFT_PRESENT_LOG set the game writes its present log there (the floor's
# rectangles).
# Usage: tools/measure-idle.sh PROGRAM [SECONDS] [SCALE|full] [ARGS...]
#   (PROGRAM takes --scale N and --fullscreen)
set -euo pipefail
program=$(realpath "$1")
secs=${2:-10}
scale=${3:-1}
shift $(($# < 3 ? $# : 3))
if [ "$scale" = full ]; then mode=(--fullscreen) screen=1920x1080x24; else mode=(--scale "$scale") screen=800x600x24; fi
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }; done

work=$(mktemp -d)
trap 'kill ${gpid:-} ${xpid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
# The game keeps its settings beside itself: a copy in a folder of its own,
# with the picture files it shows.
cp "$program" "$work/"
for f in asp.bmp gemlift.bmp; do [ -f "$(dirname "$program")/$f" ] && cp "$(dirname "$program")/$f" "$work/"; done
. "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb "$work/xvfb.log" "$screen"
SDL_AUDIODRIVER=dummy "$work/$(basename "$program")" "${mode[@]}" "$@" >"$work/program.log" 2>&1 &
gpid=$!
sleep 2
kill -0 "$gpid" 2>/dev/null || { echo "the program ended at once:" >&2; cat "$work/program.log" >&2; exit 1; }

# CPU time in nanoseconds, all threads (the scheduler's own count: clock ticks
# of 10 ms are too coarse for a program that uses a few per second).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%d\n", t }'; }
wakeups() { cat /proc/"$1"/task/*/status | awk '$1 == "voluntary_ctxt_switches:" { t += $2 } END { print t }'; }
g0=$(cpu_ns "$gpid"); x0=$(cpu_ns "$xpid"); w0=$(wakeups "$gpid"); t0=$(date +%s%N)
sleep "$secs"
g1=$(cpu_ns "$gpid"); x1=$(cpu_ns "$xpid"); w1=$(wakeups "$gpid"); t1=$(date +%s%N)
awk -v g="$((g1 - g0))" -v x="$((x1 - x0))" -v w="$((w1 - w0))" -v t="$((t1 - t0))" 'BEGIN {
  printf "cpu_program_pct %.3f\ncpu_xserver_pct %.3f\ncpu_total_pct %.3f\nwakeups_per_s %.1f\n",
    g * 100 / t, x * 100 / t, (g + x) * 100 / t, w * 1e9 / t }'
