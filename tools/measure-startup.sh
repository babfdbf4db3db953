#!/usr/bin/env bash
# DESCRIPTION: Start-up and memory of the desktop game against a bare SDL2
# window (gemlift-bare-window: opens 500 x 280 without an OpenGL context, as the
# game's backend does, presents once, sleeps), both on a private Xvfb.
# gemlift-first-frame starts each program and times, from just before the exec,
# until its window is mapped and shows a picture (read back from the X server
# every millisecond); the median of RUNS starts is reported, the two programs'
# starts taking turns. Memory 5 s after the first picture: the peak resident set
# (VmHWM, mostly shared library pages) and the private anonymous memory (RssAnon:
# heap, stacks, what the program itself holds).
# Usage: tools/measure-startup.sh BUILD_DIR [RUNS]   (prints "key value" lines)
set -euo pipefail
build=$(realpath "$1")
runs=${2:-10}
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }; done
meter=$build/gemlift-first-frame
[ -x "$meter" ] || { echo "no $meter: build the target gemlift-first-frame" >&2; exit 1; }

# The game keeps its settings beside itself: a copy in a folder of its own.
prog=$(mktemp -d)
trap 'kill "${xpid:-}" 2>/dev/null || true; rm -rf "$prog"' EXIT
cp "$build/gemlift" "$build/asp.bmp" "$build/gemlift.bmp" "$prog/"
. "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb "$prog/xvfb.log"
export SDL_AUDIODRIVER=dummy

game=("$prog/gemlift")
bare=("$build/gemlift-bare-window")

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }

# One start of each first, so every program finds its files in the page cache.
for which in game bare; do
  declare -n cmd=$which
  "$meter" --hold 0 "${cmd[@]}" >/dev/null
done
: >"$prog/starts"
for _ in $(seq "$runs"); do
  for which in game bare; do
    declare -n cmd=$which
    echo "$which $("$meter" --hold 0 "${cmd[@]}")" >>"$prog/starts"
  done
done
for which in game bare; do
  declare -n cmd=$which
  echo "startup_ms_$which $(grep "^$which " "$prog/starts" | field first_frame_ms | median)"
  echo "mapped_ms_$which $(grep "^$which " "$prog/starts" | field mapped_ms | median)"
  held=$("$meter" --hold 5 "${cmd[@]}")
  echo "vmhwm_kb_$which $(echo "$held" | field vmhwm_kb)"
  echo "rssanon_kb_$which $(echo "$held" | field rssanon_kb)"
done
