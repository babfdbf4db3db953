#!/usr/bin/env bash
# DESCRIPTION: The release figures, each beside its floor, in one run. Builds the
# benchmarks and the meters (in build-bench/), then:
#  - bench_release: a timer tick at level 12 and a full repaint of each scene,
#    each against plain memset/memcpy doing the same fills and copies, with the
#    frame floor (one memcpy of the whole picture) beside; the repetitions of
#    all of them interleaved in random order, medians of CPU time;
#  - tools/measure-startup.sh: start-up to the first picture on 800 x 600,
#    1280 x 800 and 1920 x 1080 screens at the scale the game picks, peak memory
#    and private memory under Xvfb, against a bare SDL2 window without OpenGL
#    and a plain Xlib window at the same scale;
#  - tools/measure-idle.sh: the idle game's CPU with the X server's, and its
#    wake-ups, against gemlift-floor (plain Xlib and MIT-SHM putting exactly the
#    rectangles the game presented, read from its present log of a run just
#    before, at the same rate) at scale 1, 2 and 3 and in fullscreen on a
#    1920 x 1080 screen, the programs side by side over the same seconds, REPS
#    rounds each (medians, and the lowest and highest ratio of a round);
#  - tools/measure-present.sh: tick due to frame done under Xvfb, input to
#    picture, and the longest tick-to-picture delay with ten lost men;
# and prints each figure with its goal and whether it is met. Then it runs the
# other benchmark programs as they are. docs/figures.md tells the figures.
# Usage: [GEMLIFT_BENCH_BUILD=DIR] [GEMLIFT_BENCH_BEFORE=DIR] tools/run-benchmarks.sh [RUNS] [REPS]
#   GEMLIFT_BENCH_BEFORE: the gemlift of an earlier build runs beside them in
#   the same idle rounds, for a before and after measured under the same load
#   RUNS: starts measured per program (10); REPS: idle runs of 10 s per program
#   and scale, and repetitions of bench_release x 2 (3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
reps=${2:-3}
# GEMLIFT_BENCH_BUILD=DIR measures the programs already built in DIR instead
# (an older build, measured the same way for a before and after).
build=${GEMLIFT_BENCH_BUILD:-build-bench}
if [ -z "${GEMLIFT_BENCH_BUILD:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=ON >/dev/null
  jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(($(nproc) < 8 ? $(nproc) : 8))}"
  cmake --build "$build" -j"$jobs" --target gemlift gemlift-bare-window gemlift-first-frame gemlift-floor \
    $(cd bench && ls bench_*.cpp | sed 's/\.cpp$//') >/dev/null
fi

# The raw figures stay in BUILD/figures/ (the last run's), to look at.
out=$build/figures
rm -rf "$out"
mkdir -p "$out"
trap 'kill "${xpid:-}" 2>/dev/null || true' EXIT
"$build/bench_release" --benchmark_repetitions=$((reps * 2)) --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_color=false >"$out/release.txt" 2>/dev/null
tools/measure-startup.sh "$build" "$runs" >"$out/startup.txt"
modes=(1 2 3 full)
# The rectangles the floor puts: the game's own, from its present log of an
# idle run in each mode.
for mode in "${modes[@]}"; do
  GEMLIFT_PRESENT_LOG=$(realpath "$out")/rects-$mode.log tools/measure-idle.sh "$build/gemlift" 12 "$mode" >/dev/null
done
# The game and the floor (and an earlier game) run side by side, each on an
# X server of its own, over the same seconds of each round, so that the
# machine's load weighs on all alike; REPS rounds in each mode.
programs=(game floor)
if [ -n "${GEMLIFT_BENCH_BEFORE:-}" ]; then programs+=(before); fi
for rep in $(seq "$reps"); do
  for mode in "${modes[@]}"; do
    for which in "${programs[@]}"; do
      case $which in
      game) tools/measure-idle.sh "$build/gemlift" 10 "$mode" ;;
      before) tools/measure-idle.sh "$GEMLIFT_BENCH_BEFORE/gemlift" 10 "$mode" ;;
      floor) tools/measure-idle.sh "$build/gemlift-floor" 10 "$mode" --rects "$(realpath "$out")/rects-$mode.log" ;;
      esac >"$out/idle-$which.part" &
    done
    wait
    for which in "${programs[@]}"; do sed "s/^/$which $mode $rep /" "$out/idle-$which.part" >>"$out/idle.txt"; done
  done
done
rm -f "$out"/idle-*.part
tools/measure-present.sh "$build/gemlift" >"$out/present.txt" || : >"$out/present.txt"

# "BM_Name_median   12.3 us   11.9 us ..." -> the median CPU time in microseconds
# (CPU time: on a shared machine the wall time also counts other programs' turns).
us() {
  awk -v n="$1_median" '$1 == n { v = $4; u = $5
    if (u == "ns") v /= 1000; else if (u == "ms") v *= 1000; else if (u == "s") v *= 1000000
    print v }' "$out/release.txt"
}
val() { awk -v k="$1" '$1 == k { print $2 }' "$out/$2.txt"; }
# idle WHICH MODE KEY: the median of the rounds' figures
idle() {
  awk -v w="$1" -v s="$2" -v k="$3" '$1 == w && $2 == s && $4 == k { print $5 }' "$out/idle.txt" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
# round_ratios WHICH MODE: the lowest and highest of the rounds' ratios of WHICH
# to the floor (CPU with the X server's), each round's own pair
round_ratios() {
  awk -v w="$1" -v s="$2" '$2 == s && $4 == "cpu_total_pct" { v[$1, $3] = $5; r[$3] = 1 }
    END { lo = 1e9; hi = 0
          for (k in r) if (v["floor", k] > 0 && v[w, k] != "") { q = v[w, k] / v["floor", k]; if (q < lo) lo = q; if (q > hi) hi = q }
          if (hi > 0) printf "%.2f-%.2f", lo, hi }' "$out/idle.txt"
}
ratio_row() { # figure, gemlift, floor, unit, goal ratio [, frame floor]
  awk -v f="$1" -v a="$2" -v b="$3" -v u="$4" -v g="$5" -v m="${6:-}" 'BEGIN {
    r = a / b
    if (m == "") extra = "          |         |"
    else extra = sprintf(" %8.1f | %7.2f |", m, a / m)
    printf "| %-34s | %8.2f %-2s | %8.2f %-2s | %5.2f | <= %-4.2f | %-3s |%s\n", f, a, u, b, u, r, g, (r <= g ? "yes" : "NO"), extra }'
}
value_row() { # figure, value, unit, goal, goal written
  if [ -z "$2" ]; then printf "| %-46s | %10s | %-12s | %-3s |\n" "$1" "n/a" "$5" "-"; return; fi
  awk -v f="$1" -v a="$2" -v u="$3" -v g="$4" -v gw="$5" 'BEGIN {
    printf "| %-46s | %7.2f %-2s | %-12s | %-3s |\n", f, a, u, gw, (a <= g ? "yes" : "NO") }'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -r)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
frame=$(us BM_Frame_Memcpy)
echo "| figure                             |     gemlift |       floor | ratio | goal    | met | frame µs | ÷ frame |"
echo "|------------------------------------|-------------|-------------|-------|---------|-----|----------|---------|"
for s in "${modes[@]}"; do
  what=$([ "$s" = full ] && echo "fullscreen, 1920 x 1080" || echo "scale $s")
  ratio_row "game + X CPU, idle, $what" "$(idle game "$s" cpu_total_pct)" "$(idle floor "$s" cpu_total_pct)" % 1.1
  if [ -n "${GEMLIFT_BENCH_BEFORE:-}" ]; then
    ratio_row "  before, the same" "$(idle before "$s" cpu_total_pct)" "$(idle floor "$s" cpu_total_pct)" % 1.1
  fi
done
ratio_row "tick, level 12 (22 guards)" "$(us BM_Tick_Game)" "$(us BM_Tick_Yardstick)" us 1.2
for lvl in 0 2 4 6 8 10 12; do
  ratio_row "repaint, level $lvl (scene $((lvl / 2)))" "$(us BM_Repaint_Game/$lvl)" "$(us BM_Repaint_Yardstick/$lvl)" \
    us 1.2 "$frame"
done
for screen in 800x600 1280x800 1920x1080; do
  sc=$(val "scale_$screen" startup)
  ratio_row "start-up, $screen (scale $sc), vs SDL" "$(val "startup_ms_game_$screen" startup)" \
    "$(val "startup_ms_bare_$screen" startup)" ms 1.05
  ratio_row "  the same, vs plain Xlib" "$(val "startup_ms_game_$screen" startup)" \
    "$(val "startup_ms_xlib_$screen" startup)" ms 1.05
done
mb() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }
ratio_row "private memory (RssAnon) after 5 s" "$(mb "$(val rssanon_kb_game startup)")" \
  "$(mb "$(val rssanon_kb_bare startup)")" MB 1.3
ratio_row "  peak memory (VmHWM), beside it" "$(mb "$(val vmhwm_kb_game startup)")" \
  "$(mb "$(val vmhwm_kb_bare startup)")" MB 1.3
echo
echo "| figure                                         |      value | goal         | met |"
echo "|------------------------------------------------|------------|--------------|-----|"
for s in "${modes[@]}"; do
  value_row "wake-ups a second, idle, $s (floor $(idle floor "$s" wakeups_per_s))" \
    "$(idle game "$s" wakeups_per_s)" "/s" 20 "~18-20"
done
for s in 1 2; do
  tick=$(val "tick_present_us_median_scale$s" present)
  goal=$([ "$s" = 1 ] && echo 0.3 || echo 0.4)
  value_row "tick due -> frame on X, scale $s (median)" "$([ -n "$tick" ] && awk -v v="$tick" 'BEGIN { print v / 1000 }')" \
    ms "$goal" "<= $goal ms"
done
p99=$(val input_present_us_p99 present)
value_row "input -> picture, 99th percentile" "$([ -n "$p99" ] && awk -v v="$p99" 'BEGIN { print v / 1000 }')" ms 2 "<= 2 ms"
worst=$(val lost_men_tick_present_us_max present)
value_row "longest tick -> picture, 60 s, 10 lost men" "$([ -n "$worst" ] && awk -v v="$worst" 'BEGIN { print v / 1000 }')" \
  ms 2 "<= 2 ms"
worst=$(val lost_men_after_loss_tick_present_us_max present)
value_row "  the same, 2 s after each loss only" "$([ -n "$worst" ] && awk -v v="$worst" 'BEGIN { print v / 1000 }')" \
  ms 2 "<= 2 ms"
echo
echo "Floors: gemlift-floor (plain Xlib and MIT-SHM putting the rectangles of the game's present log, one line"
echo "every 54.925 ms at the same scale, row copies, one round trip a tick); the same fills (wmemset), copies"
echo "(memcpy) and exclusive ors as the layer noted them in one recorded tick or repaint, and one memcpy of the"
echo "whole frame; gemlift-bare-window (no OpenGL, as the game's backend) and gemlift-floor without rectangles"
echo "(plain Xlib). Medians: $((reps * 2)) interleaved repetitions (CPU time), $runs starts, $reps idle"
echo "rounds of 10 s per mode, the programs side by side. Allocations per tick: 0, counted by tests/test_tick_allocations.cpp."
for s in "${modes[@]}"; do
  echo "Idle CPU, $s: game $(idle game "$s" cpu_program_pct) % + X $(idle game "$s" cpu_xserver_pct) %," \
    "floor $(idle floor "$s" cpu_program_pct) % + X $(idle floor "$s" cpu_xserver_pct) %;" \
    "the rounds' ratios $(round_ratios game "$s")$([ -n "${GEMLIFT_BENCH_BEFORE:-}" ] && echo ", before $(round_ratios before "$s")");" \
    "rectangles a tick $(awk '$1 == "tick" { n += NF - 2; t++ } END { if (t) printf "%.2f", n / t }' "$out/rects-$s.log")," \
    "pixels a tick $(awk '$1 == "tick" { for (i = 3; i <= NF; i++) { split($i, c, ","); p += (c[3] - c[1]) * (c[4] - c[2]) } t++ } END { if (t) printf "%.0f", p / t }' "$out/rects-$s.log")."
done
for screen in 800x600 1280x800 1920x1080; do
  echo "Start-up spread (ms), $screen: game $(val "startup_spread_game_$screen" startup)," \
    "bare SDL $(val "startup_spread_bare_$screen" startup), plain Xlib $(val "startup_spread_xlib_$screen" startup)."
done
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
