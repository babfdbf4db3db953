#!/usr/bin/env bash
# DESCRIPTION: When pictures reach the X server, measured inside the running game
# on a private Xvfb. With GEMLIFT_PRESENT_LOG=FILE the game writes one line per
# picture it hands to the server: "tick US" (from the moment its timer was due
# to the end of the present) or "input US" (from the moment it read the input
# that caused the picture). Three runs:
#  - no input for SECONDS at scale 1 and at scale 2: tick due to frame done;
#  - a key every 50 ms for SECONDS (Right in the active menu bar, each moving
#    its highlight): input to picture;
#  - 60 s in which ten men are lost (the pointer leaves the field through the
#    status bar), with the beep played through ALSA's null device: the longest
#    tick to picture, which once included closing the sound device.
# Prints "key value" lines (microseconds): tick_present_us_{median,p99,max,count}_scaleN,
# input_present_us_{median,p99,max,count}, lost_men_tick_present_us_{max,count} and
# lost_men_after_loss_tick_present_us_max (the two seconds after each loss).
# Usage: tools/measure-present.sh build/gemlift [SECONDS]
set -euo pipefail
game=$(realpath "$1")
secs=${2:-20}
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }; done

work=$(mktemp -d)
trap 'kill ${gpid:-} ${xpid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$game" "$(dirname "$game")"/asp.bmp "$(dirname "$game")"/gemlift.bmp "$work/"
# ALSA's null device: the sound path of a real desktop, without a sound card.
mkdir -p "$work/home"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/home/.asoundrc"
. "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb "$work/xvfb.log"

# start_game LOG SCALE [AUDIO]: starts the game with its present log, waits for its window.
start_game() {
  rm -f "$work/TOVARIN.INI"
  HOME="$work/home" SDL_AUDIODRIVER="${3:-dummy}" GEMLIFT_PRESENT_LOG="$1" "$work/gemlift" --scale "$2" \
    >"$work/game.log" 2>&1 &
  gpid=$!
  wait_for_game_window "$gpid" || { echo "$why:" >&2; cat "$work/game.log" >&2; exit 1; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 1
}
stop_game() { kill "$gpid" 2>/dev/null || true; wait "$gpid" 2>/dev/null || true; gpid=""; }

# stats KIND FILE PREFIX [SUFFIX]: median, 99th percentile, largest and count of the KIND lines.
stats() {
  awk -v k="$1" '$1 == k { print $2 }' "$2" | sort -n | awk -v p="$3" -v s="${4:-}" '{ v[NR] = $1 }
    END { if (NR == 0) exit
          printf "%s_median%s %d\n%s_p99%s %d\n%s_max%s %d\n%s_count%s %d\n", p, s, v[int((NR + 1) / 2)],
                 p, s, v[int(NR * 0.99 + 0.999)], p, s, v[NR], p, s, NR }'
}

for scale in 1 2; do
  start_game "$work/idle$scale.log" "$scale"
  sleep "$secs"
  stop_game
  [ -s "$work/idle$scale.log" ] || { echo "the game wrote no present log (GEMLIFT_PRESENT_LOG)" >&2; exit 1; }
  stats tick "$work/idle$scale.log" tick_present_us "_scale$scale"
done

start_game "$work/input.log" 1
xdotool key F10
for _ in $(seq $((secs * 20))); do xdotool key Right; sleep 0.05; done
stop_game
stats input "$work/input.log" "input_present_us"

start_game "$work/lost.log" 1 alsa
: >"$work/losses"
for _ in $(seq 10); do
  xdotool mousemove --window "$wid" 200 150; sleep 3
  wc -l <"$work/lost.log" >>"$work/losses"
  xdotool mousemove --window "$wid" 200 270; sleep 3
done
stop_game
stats tick "$work/lost.log" "lost_men_tick_present_us" | grep -E '_(max|count) '
# The same for the two seconds after each loss only (the beep, the sound device
# opened and, a second later, closed), to tell them from the machine's own stalls.
awk 'NR == FNR { at[++n] = $1; next }
     $1 == "tick" { for (i = 1; i <= n; i++) if (FNR > at[i] && FNR <= at[i] + 40 && $2 > worst) worst = $2 }
     END { printf "lost_men_after_loss_tick_present_us_max %d\n", worst }' "$work/losses" "$work/lost.log"
