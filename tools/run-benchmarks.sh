#!/usr/bin/env bash
# DESCRIPTION: The release figures in two tables. Builds the benchmarks and the
# meters (in build-bench/), then:
#  - bench_release: a timer tick at level 12 and a full repaint of each scene,
#    each against plain memset/memcpy doing the same fills and copies;
#  - tools/measure-startup.sh: start-up to the first picture and peak memory
#    under Xvfb, against a bare SDL2 window without OpenGL (as the game's);
#  - tools/measure-idle.sh: the running game's CPU with the X server's, at
#    scale 1 and 2;
#  - tools/measure-present.sh: tick due to frame done under Xvfb, input to
#    picture, and the longest tick-to-picture delay with ten lost men;
# and prints each figure with its goal and whether it is met. Then it runs the
# other benchmark programs as they are.
# Usage: tools/run-benchmarks.sh [RUNS]   (RUNS: starts measured per program, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=ON >/dev/null
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --build "$build" -j"$jobs" --target gemlift gemlift-bare-window gemlift-first-frame \
  $(cd bench && ls bench_*.cpp | sed 's/\.cpp$//') >/dev/null

out=$(mktemp -d)
trap 'kill "${xpid:-}" 2>/dev/null || true; rm -rf "$out"' EXIT
"$build/bench_release" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_color=false >"$out/release.txt" 2>/dev/null
tools/measure-startup.sh "$build" "$runs" >"$out/startup.txt"
tools/measure-idle.sh "$build/gemlift" 20 1 >"$out/idle1.txt"
tools/measure-idle.sh "$build/gemlift" 20 2 >"$out/idle2.txt"
tools/measure-present.sh "$build/gemlift" >"$out/present.txt" || : >"$out/present.txt"

# "BM_Name_median   12.3 us   11.9 us ..." -> the median CPU time in microseconds
# (CPU time: on a shared machine the wall time also counts other programs' turns).
us() {
  awk -v n="$1_median" '$1 == n { v = $4; u = $5
    if (u == "ns") v /= 1000; else if (u == "ms") v *= 1000; else if (u == "s") v *= 1000000
    print v }' "$out/release.txt"
}
val() { awk -v k="$1" '$1 == k { print $2 }' "$out/$2.txt"; }
ratio_row() { # figure, gemlift, yardstick, unit, goal ratio
  awk -v f="$1" -v a="$2" -v b="$3" -v u="$4" -v g="$5" 'BEGIN {
    r = a / b
    printf "| %-36s | %8.1f %-2s | %8.1f %-2s | %5.2f | <= %-4.2f | %-3s |\n", f, a, u, b, u, r, g, (r <= g ? "yes" : "NO") }'
}
value_row() { # figure, value, unit, goal
  if [ -z "$2" ]; then printf "| %-46s | %10s | <= %-7s | %-3s |\n" "$1" "n/a" "$4 $3" "-"; return; fi
  awk -v f="$1" -v a="$2" -v u="$3" -v g="$4" 'BEGIN {
    printf "| %-46s | %7.2f %-2s | <= %-4s %-2s | %-3s |\n", f, a, u, g, u, (a <= g ? "yes" : "NO") }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -r)"
echo
echo "| figure                               |     gemlift |   yardstick | ratio | goal    | met |"
echo "|--------------------------------------|-------------|-------------|-------|---------|-----|"
ratio_row "tick, level 12 (22 guards)" "$(us BM_Tick_Game)" "$(us BM_Tick_Yardstick)" us 1.2
for lvl in 0 2 4 6 8 10 12; do
  ratio_row "repaint, level $lvl (scene $((lvl / 2)))" "$(us BM_Repaint_Game/$lvl)" "$(us BM_Repaint_Yardstick/$lvl)" us 1.5
done
ratio_row "start-up to first picture" "$(val startup_ms_game startup)" "$(val startup_ms_bare startup)" ms 1.05
mb() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }
ratio_row "peak memory (VmHWM) after 5 s" "$(mb "$(val vmhwm_kb_game startup)")" "$(mb "$(val vmhwm_kb_bare startup)")" MB 1.3
echo
echo "| figure                                         |      value | goal       | met |"
echo "|------------------------------------------------|------------|------------|-----|"
value_row "game + X server CPU, level 0, scale 1" "$(val cpu_total_pct idle1)" "%" 0.5
value_row "game + X server CPU, level 0, scale 2" "$(val cpu_total_pct idle2)" "%" 0.6
for s in 1 2; do
  tick=$(val "tick_present_us_median_scale$s" present)
  goal=$([ "$s" = 1 ] && echo 0.3 || echo 0.4)
  value_row "tick due -> frame on X, scale $s (median)" "$([ -n "$tick" ] && awk -v v="$tick" 'BEGIN { print v / 1000 }')" ms "$goal"
done
p99=$(val input_present_us_p99 present)
value_row "input -> picture, 99th percentile" "$([ -n "$p99" ] && awk -v v="$p99" 'BEGIN { print v / 1000 }')" ms 2
worst=$(val lost_men_tick_present_us_max present)
value_row "longest tick -> picture, 60 s, 10 lost men" "$([ -n "$worst" ] && awk -v v="$worst" 'BEGIN { print v / 1000 }')" ms 2
worst=$(val lost_men_after_loss_tick_present_us_max present)
value_row "  the same, 2 s after each loss only" "$([ -n "$worst" ] && awk -v v="$worst" 'BEGIN { print v / 1000 }')" ms 2
echo
echo "Yardstick: the same fills (wmemset, the 32-bit memset) and copies (memcpy), row by row, as the layer"
echo "noted them in one recorded tick or repaint; start-up and memory: gemlift-bare-window (no OpenGL,"
echo "as the game's backend). Medians of 5 repetitions (CPU time) / $runs starts; CPU over 20 s each."
echo "CPU: game $(val cpu_game_pct idle1) % + X server $(val cpu_xserver_pct idle1) % at scale 1," \
  "game $(val cpu_game_pct idle2) % + X server $(val cpu_xserver_pct idle2) % at scale 2."
if [ -s "$out/present.txt" ]; then
  echo "Presents (µs): $(grep -v '^#' "$out/present.txt" | tr '\n' ' ')"
fi

# The start-up benchmark needs a display: a private Xvfb of its own.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  . tests/e2e/xvfb.sh
  start_xvfb "$out/xvfb.log"
fi
for bench in "$build"/bench_*; do
  [ "$(basename "$bench")" = bench_release ] && continue
  echo
  echo "== $(basename "$bench")"
  SDL_AUDIODRIVER=dummy "$bench" --benchmark_min_time=0.2 --benchmark_color=false 2>&1 | sed -n '/^---/,$p'
done
