#!/usr/bin/env bash
# End-to-end check of the real game under a real X display (Xvfb), driven with
# xdotool like a person would: the window appears with its 500 x 260 client
# area, leaving the field through the status bar costs one man (the men pane
# then matches the headless rendering of "8 men"), F3 opens the pause box and
# its "Play" button closes it, and Alt+F4 ends the program with status 0.
# Usage: xvfb_play.sh GEMLIFT GEMLIFT_REPLAY
set -euo pipefail
game=$1
replay=$2
. "$(dirname "$0")/xvfb.sh"
need_tools Xvfb xdotool import compare
make_work "$game" pictures
start_xvfb "$work/xvfb.log"

fail() { echo "FAIL: $*"; echo "--- the game said:"; cat "$work/game.log"; exit 1; }

SDL_AUDIODRIVER=dummy "$work/prog/gemlift" >"$work/game.log" 2>&1 &
gpid=$!
wait_for_game_window "$gpid" || fail "$why"
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window $wid at $X,$Y size ${WIDTH}x$HEIGHT"
# The window's pixels: the menu bar (20 rows) above the 500 x 260 client area.
[ "$WIDTH" -eq 500 ] && [ "$HEIGHT" -eq 280 ] || fail "window is ${WIDTH}x$HEIGHT, not 500x280"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5

# The headless rendering of the men pane after one loss.
printf 'move 200 150\nmove 200 250\nscreenshot %s main\n' "$work/ref.png" | "$replay" --dir "$work/prog" --clock 1 >/dev/null
convert "$work/ref.png" -crop 50x24+375+233 +repage "$work/menref.png"

# Into the field, then down into the status bar: one man lost. The pane is
# compared until the game has drawn it (up to 5 s on a busy machine).
xdotool mousemove --window "$wid" 200 170; sleep 0.3
xdotool mousemove --window "$wid" 200 270
for _ in $(seq 50); do
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -crop 50x24+375+253 +repage "$work/men.png"
  diff=$(compare -metric AE "$work/men.png" "$work/menref.png" null: 2>&1 || true)
  [ "$diff" = "0" ] && break
  sleep 0.1
done
[ "$diff" = "0" ] || fail "the men pane differs from the headless '8 men' in $diff pixels"
echo "ok: leaving the field costs one man"

# F3: the pause box opens over the lower part of the window.
before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -vc "^$wid$" || true)
xdotool mousemove --window "$wid" 200 170; sleep 0.2
# Keys go through the XTEST extension like a real keyboard's: events sent to a
# window directly carry no time stamps, which makes SDL take a press and its
# release for the start of an auto-repeat.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key F3
wait_for_pause_box || fail "F3 opened no pause box"
eval "$(xdotool getwindowgeometry --shell "$pause")"
echo "pause box $pause at $X,$Y size ${WIDTH}x$HEIGHT"
# Its "Play" button sits at its right end: click it.
xdotool mousemove $((X + WIDTH - 40)) $((Y + HEIGHT / 2)) click 1
for _ in $(seq 50); do
  xdotool getwindowgeometry "$pause" >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool getwindowgeometry "$pause" >/dev/null 2>&1 && fail "the pause box is still open 5 s after Play"
others=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -vc "^$wid$" || true)
[ "$others" -eq "$before" ] || fail "$((others - before)) more window(s) than the game's are open after Play"
echo "ok: F3 opens the pause box and Play closes it"

# Alt+F4 ends the program with status 0.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 50); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gpid" 2>/dev/null && fail "Alt+F4 did not end the program"
set +e; wait "$gpid"; status=$?; set -e
gpid=""
[ "$status" -eq 0 ] || fail "exit status $status after Alt+F4"
echo "ok: Alt+F4 ends the program with status 0"
echo "1 passed, 0 failed"
