#!/usr/bin/env bash
# DESCRIPTION: The release figures in one table: builds the benchmarks and the
# start-up meter (in build-bench/), runs bench_release (a timer tick at level 12
# and a full repaint of each scene, against SDL doing the same copies) and
# tools/measure-startup.sh (start-up to the first picture and peak memory under
# Xvfb, against a bare SDL2 window), and prints each figure with its ratio and
# whether its goal is met. Then it runs the other benchmark programs as they are.
# Usage: tools/run-benchmarks.sh [RUNS]   (RUNS: starts measured per program, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
build=build-bench
cmake -S . -B "$build" -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=ON >/dev/null
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --build "$build" -j"$jobs" --target gemlift gemlift-bare-window gemlift-first-frame \
  $(cd bench && ls bench_*.cpp | sed 's/\.cpp$//') >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bench_release" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_color=false >"$out/release.txt" 2>/dev/null
tools/measure-startup.sh "$build" "$runs" >"$out/startup.txt"

# "BM_Name_median   12.3 us ..." -> the median in microseconds.
us() {
  awk -v n="$1_median" '$1 == n { v = $2; u = $3
    if (u == "ns") v /= 1000; else if (u == "ms") v *= 1000; else if (u == "s") v *= 1000000
    print v }' "$out/release.txt"
}
val() { awk -v k="$1" '$1 == k { print $2 }' "$out/startup.txt"; }
row() { # figure, gemlift, yardstick, unit, goal ratio
  awk -v f="$1" -v a="$2" -v b="$3" -v u="$4" -v g="$5" 'BEGIN {
    r = a / b
    printf "| %-34s | %10.1f %-2s | %10.1f %-2s | %5.2f | <= %-4.2f | %-3s |\n", f, a, u, b, u, r, g, (r <= g ? "yes" : "NO") }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -r)"
echo "| figure                             |       gemlift |   SDL2 alone  | ratio | goal    | met |"
echo "|------------------------------------|---------------|---------------|-------|---------|-----|"
row "tick, level 12 (22 guards)" "$(us BM_Tick_Game)" "$(us BM_Tick_Sdl)" us 1
for lvl in 0 2 4 6 8 10 12; do
  row "repaint, level $lvl (scene $((lvl / 2)))" "$(us BM_Repaint_Game/$lvl)" "$(us BM_Repaint_Sdl/$lvl)" us 1
done
row "start-up to first picture" "$(val startup_ms_game)" "$(val startup_ms_bare)" ms 1.5
row "  same, bare window without GL" "$(val startup_ms_game)" "$(val startup_ms_bare_direct)" ms 1.5
mb() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }
row "peak memory (VmHWM) after 5 s" "$(mb "$(val vmhwm_kb_game)")" "$(mb "$(val vmhwm_kb_bare)")" MB 1.5
row "  same, bare window without GL" "$(mb "$(val vmhwm_kb_game)")" "$(mb "$(val vmhwm_kb_bare_direct)")" MB 1.5
echo
echo "SDL2 alone: tick = 44 SDL_BlitSurface of 11 x 18; repaint = SDL_FillRect of the client area and the"
echo "repaint's bitmap copies; start-up and memory = gemlift-bare-window (SDL2's default set-up; 'without GL'"
echo "= SDL_FRAMEBUFFER_ACCELERATION=0, as the game's backend sets). Medians of 5 repetitions / $runs starts."

# The start-up benchmark needs a display: a private Xvfb of its own.
if command -v Xvfb >/dev/null; then
  exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r -t 10 number <&3 || number=""
  trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$out"' EXIT
  [ -n "$number" ] && export DISPLAY=":$number"
fi
for bench in "$build"/bench_*; do
  [ "$(basename "$bench")" = bench_release ] && continue
  echo
  echo "== $(basename "$bench")"
  SDL_AUDIODRIVER=dummy "$bench" --benchmark_min_time=0.2 --benchmark_color=false 2>&1 | sed -n '/^---/,$p'
done
