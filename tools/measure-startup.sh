#!/usr/bin/env bash
# DESCRIPTION: Start-up and memory of the desktop game against a bare SDL2
# window (gemlift-bare-window: opens 500 x 280, presents once, sleeps), both on
# their own Xvfb. gemlift-first-frame starts each program and times, from just
# before the exec, until its window is mapped and shows a picture (read back
# from the X server every millisecond); the median of RUNS starts is reported.
# Memory is the peak resident set (VmHWM) 5 s after the first picture. The bare
# window is measured as SDL2 sets itself up by default and with the one hint the
# game's backend sets (SDL_FRAMEBUFFER_ACCELERATION=0: pixels straight to the X
# server, no OpenGL context).
# Usage: tools/measure-startup.sh BUILD_DIR [RUNS]   (prints "key value" lines)
set -euo pipefail
build=$1
runs=${2:-10}
for tool in Xvfb; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }; done
meter=$build/gemlift-first-frame
[ -x "$meter" ] || { echo "no $meter: build the target gemlift-first-frame" >&2; exit 1; }

for n in $(seq 200 260); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { disp=":$n"; break; }
done
Xvfb "$disp" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
trap 'kill "$xpid" 2>/dev/null || true' EXIT
export DISPLAY=$disp SDL_AUDIODRIVER=dummy
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${disp#:}" ] && break; sleep 0.1; done
sleep 0.3
# The game keeps its settings beside itself: a copy in a folder of its own.
prog=$(mktemp -d)
trap 'kill "$xpid" 2>/dev/null || true; rm -rf "$prog"' EXIT
cp "$build/gemlift" "$build/asp.bmp" "$build/gemlift.bmp" "$prog/"

game=("$prog/gemlift")
bare=("$build/gemlift-bare-window")
bare_direct=(env SDL_FRAMEBUFFER_ACCELERATION=0 "$build/gemlift-bare-window")

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }

# One start of each first, so every program finds its files in the page cache.
for which in game bare bare_direct; do
  declare -n cmd=$which
  "$meter" --hold 0 "${cmd[@]}" >/dev/null
done
: >"$prog/starts"
for _ in $(seq "$runs"); do
  for which in game bare bare_direct; do
    declare -n cmd=$which
    echo "$which $("$meter" --hold 0 "${cmd[@]}")" >>"$prog/starts"
  done
done
for which in game bare bare_direct; do
  declare -n cmd=$which
  echo "startup_ms_$which $(grep "^$which " "$prog/starts" | field first_frame_ms | median)"
  echo "mapped_ms_$which $(grep "^$which " "$prog/starts" | field mapped_ms | median)"
  echo "vmhwm_kb_$which $("$meter" --hold 5 "${cmd[@]}" | field vmhwm_kb)"
done
