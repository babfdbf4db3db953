#!/usr/bin/env bash
# DESCRIPTION: Start-up and memory of the desktop game against a bare SDL2
# window (gemlift-bare-window: opens the game's 500 x 280 without an OpenGL
# context, as the game's backend does, presents once, sleeps) and a plain Xlib
# window (gemlift-floor without rectangles: MIT-SHM, one picture, sleeps), on a
# private Xvfb of each SCREEN (default 800x600, 1280x800 and 1920x1080): the game
# picks its scale from the screen, and both yardsticks open their window at that
# scale. gemlift-first-frame starts each program and times, from just before the
# exec, until its window is mapped and shows a picture (read back from the X
# server every millisecond); the median of RUNS starts is reported, the three
# programs' starts taking turns in a new random order each round. Memory 5 s
# after the first picture (on the first screen only): the peak resident set
# (VmHWM, mostly shared library pages) and the private anonymous memory
# (RssAnon: heap, stacks, what the program itself holds).
# Usage: tools/measure-startup.sh BUILD_DIR [RUNS] [SCREEN...]
# Prints "key value" lines: scale_SCREEN, startup_ms_WHICH_SCREEN and
# startup_spread_WHICH_SCREEN (the lowest and highest start), mapped_ms_WHICH_SCREEN,
# and vmhwm_kb_WHICH, rssanon_kb_WHICH (WHICH: game, bare, xlib).
set -euo pipefail
build=$(realpath "$1")
runs=${2:-10}
shift $(($# < 2 ? $# : 2))
screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=(800x600 1280x800 1920x1080)
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }; done
meter=$build/gemlift-first-frame
[ -x "$meter" ] || { echo "no $meter: build the target gemlift-first-frame" >&2; exit 1; }
[ -x "$build/gemlift-floor" ] || { echo "no $build/gemlift-floor: build the target gemlift-floor" >&2; exit 1; }

# The game keeps its settings beside itself: a copy in a folder of its own.
prog=$(mktemp -d)
trap 'kill "${xpid:-}" 2>/dev/null || true; rm -rf "$prog"' EXIT
cp "$build/gemlift" "$build/asp.bmp" "$build/gemlift.bmp" "$prog/"
. "$(dirname "$0")/../tests/e2e/xvfb.sh"
export SDL_AUDIODRIVER=dummy

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }

first=1
for screen in "${screens[@]}"; do
  start_xvfb "$prog/xvfb.log" "${screen}x24"
  # The scale the game picks here, read off its window's width.
  rm -f "$prog"/*.INI
  width=$("$meter" --hold 0 "$prog/gemlift" | field width)
  scale=$((width / 500))
  [ "$scale" -ge 1 ] || scale=1
  echo "scale_$screen $scale"
  game=("$prog/gemlift")
  bare=("$build/gemlift-bare-window" --scale "$scale")
  xlib=("$build/gemlift-floor" --scale "$scale")
  # One start of each first, so every program finds its files in the page cache.
  for which in game bare xlib; do
    declare -n cmd=$which
    "$meter" --hold 0 "${cmd[@]}" >/dev/null
  done
  : >"$prog/starts"
  for _ in $(seq "$runs"); do
    for which in $(printf 'game\nbare\nxlib\n' | shuf); do
      declare -n cmd=$which
      echo "$which $("$meter" --hold 0 "${cmd[@]}")" >>"$prog/starts"
    done
  done
  for which in game bare xlib; do
    echo "startup_ms_${which}_$screen $(grep "^$which " "$prog/starts" | field first_frame_ms | median)"
    echo "startup_spread_${which}_$screen $(grep "^$which " "$prog/starts" | field first_frame_ms | spread)"
    echo "mapped_ms_${which}_$screen $(grep "^$which " "$prog/starts" | field mapped_ms | median)"
  done
  if [ "$first" = 1 ]; then
    first=0
    for which in game bare xlib; do
      declare -n cmd=$which
      held=$("$meter" --hold 5 "${cmd[@]}")
      echo "vmhwm_kb_$which $(echo "$held" | field vmhwm_kb)"
      echo "rssanon_kb_$which $(echo "$held" | field rssanon_kb)"
    done
  fi
  kill "$xpid" 2>/dev/null || true
  wait "$xpid" 2>/dev/null || true
done
