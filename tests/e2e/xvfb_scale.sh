#!/usr/bin/env bash
# The desktop window's size and fullscreen under a private X server of 1920 x
# 1080 with no window manager, driven with xdotool: `--scale 3` opens the
# window at three times the game's size; a window made smaller shows the
# picture at the largest whole scale that fits, centred on black; Alt+Enter
# fills the screen at scale 3, centred on black, and Alt+Enter again gives the
# window back; without --scale, on laptop screens of 1280 x 800 and 1366 x
# 768, the window starts at scale 2, and in fullscreen there a tall box is moved
# onto the screen. Each time the parts of the picture that do
# not move (the menu bar, the status bar's jewel pane) are pixel-equal to the
# headless picture scaled up, and everything around the picture is black.
# Usage: xvfb_scale.sh GEMLIFT GEMLIFT_REPLAY
set -euo pipefail
game=$1
replay=$2
. "$(dirname "$0")/xvfb.sh"
need_tools Xvfb xdotool import compare convert
make_work "$game"
start_xvfb "$work/xvfb.log" 1920x1080x24
# The pointer in a corner the windows never reach, before the game starts, so
# no move ever reaches the game and its still parts stay still.
xdotool mousemove 1915 1075
fail() { echo "FAIL: $*"; echo "--- the game said:"; cat "$work/game.log"; exit 1; }

# The headless picture of the screen: the main window's menu bar and client area;
# and with the pause box open over it (the picture then starts where the box
# does, if that is left of the main window).
printf 'screenshot %s screen\n' "$work/ref.png" | "$replay" --dir "$work/prog" --clock 1 >/dev/null
for s in 2 3; do convert "$work/ref.png" -scale "$((s * 100))%" "$work/ref$s.png"; done
printf 'key F3\nscreenshot %s screen\n' "$work/pause.png" | "$replay" --dir "$work/prog" --clock 1 >/dev/null

# still TARGET SHOT SCALE X Y WHAT: a screenshot of TARGET (a window or root) into
# SHOT whose menu bar and jewel pane, shown at SCALE with the picture's corner at
# (X, Y), equal the headless picture scaled up. A picture on its way to the X
# server is given two seconds, in tenths, before the difference counts.
still() {
  local target=$1 shot=$2 s=$3 x=$4 y=$5 what=$6 part geometry diff="" try
  for try in $(seq 20); do
    import -window "$target" "$shot"
    diff=""
    for part in "500x20+0+0 menu bar" "330x32+0+248 jewel pane"; do
      geometry=${part%% *}
      local w=${geometry%%x*} rest=${geometry#*x}
      local h=${rest%%+*} px=${rest#*+}; px=${px%%+*}; local py=${rest##*+}
      convert "$shot" -crop "$((w * s))x$((h * s))+$((x + px * s))+$((y + py * s))" +repage "$work/got.png"
      convert "$work/ref$s.png" -crop "$((w * s))x$((h * s))+$((px * s))+$((py * s))" +repage "$work/want.png"
      local n
      n=$(compare -metric AE "$work/got.png" "$work/want.png" null: 2>&1 || true)
      [ "$n" = "0" ] || diff="the ${part#* } differs from the headless picture at scale $s in $n pixels"
    done
    [ -z "$diff" ] && return 0
    sleep 0.1
  done
  fail "$what: $diff"
}
# black SHOT W H X Y WHAT: that rectangle of SHOT is all black.
black() {
  local n
  n=$(convert "$1" -crop "$2x$3+$4+$5" +repage -fill white +opaque black -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$n" = "0" ] || fail "$6: $n pixels that are not black"
}
geometry_of() { eval "$(xdotool getwindowgeometry --shell "$wid")"; echo "${WIDTH}x$HEIGHT"; }
# Waits up to 5 s for the main window to take the size WxH.
has_geometry() {
  for _ in $(seq 50); do
    [ "$(geometry_of)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

SDL_AUDIODRIVER=dummy "$work/prog/gemlift" --scale 3 >"$work/game.log" 2>&1 &
gpid=$!
wait_for_game_window "$gpid" || fail "$why"
has_geometry 1500x840 || fail "--scale 3 gives a window of $(geometry_of), not 1500x840"
still "$wid" "$work/win3.png" 3 0 0 "--scale 3"
echo "ok: --scale 3 shows the game three times its size"

# A window made smaller: the largest whole scale that fits (2), centred on black.
xdotool windowsize "$wid" 1100 600
has_geometry 1100x600 || fail "the window did not take the size 1100x600"
still "$wid" "$work/win2.png" 2 50 20 "a window of 1100 x 600"
black "$work/win2.png" 50 600 0 0 "left of the picture at scale 2"
black "$work/win2.png" 1100 20 0 0 "above the picture at scale 2"
black "$work/win2.png" 1100 20 0 580 "below the picture at scale 2"
echo "ok: a smaller window shows the picture at scale 2, centred on black"

# The pause box over the window at scale 2: where it stands over the picture,
# in the game's pixels.
eval "$(xdotool getwindowgeometry --shell "$wid")"; mainX=$X mainY=$Y
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key F3
wait_for_pause_box 2 || fail "F3 opened no pause box at scale 2"
boxX=$(( (X - mainX - 50) / 2 )) boxY=$(( (Y - mainY - 20) / 2 )) boxW=$((WIDTH / 2)) boxH=$((HEIGHT / 2))
pauseX=$(( boxX < 0 ? -boxX : 0 ))
xdotool key Escape
sleep 0.5

# Alt+Enter: the whole screen, the picture at scale 3 centred ((1920 - 1500) / 2,
# (1080 - 840) / 2), black around it.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key alt+Return
has_geometry 1920x1080 || fail "Alt+Enter gives a window of $(geometry_of), not the screen's 1920x1080"
still root "$work/full.png" 3 210 120 "fullscreen"
black "$work/full.png" 210 1080 0 0 "left of the picture in fullscreen"
black "$work/full.png" 210 1080 1710 0 "right of the picture in fullscreen"
black "$work/full.png" 1920 120 0 0 "above the picture in fullscreen"
black "$work/full.png" 1920 120 0 960 "below the picture in fullscreen"
echo "ok: Alt+Enter fills the screen with the picture at scale 3, centred on black"

# In fullscreen the pause box is composed into the picture where it stood over
# the window, pixel-equal to the headless picture of it scaled up.
xdotool key F3
sleep 0.7
convert "$work/pause.png" -crop "${boxW}x${boxH}+$((pauseX + boxX))+${boxY}" +repage -scale 300% "$work/want.png"
for _ in $(seq 20); do
  import -window root "$work/fullpause.png"
  convert "$work/fullpause.png" -crop "$((boxW * 3))x$((boxH * 3))+$((210 + boxX * 3))+$((120 + boxY * 3))" +repage "$work/got.png"
  diff=$(compare -metric AE "$work/got.png" "$work/want.png" null: 2>&1 || true)
  [ "$diff" = "0" ] && break
  sleep 0.1
done
[ "$diff" = "0" ] || fail "the pause box in fullscreen (at $boxX,$boxY, ${boxW}x$boxH) differs from the headless picture in $diff pixels"
xdotool key Escape
sleep 0.5
echo "ok: in fullscreen a box is composed where it stood over the window"

xdotool key alt+Return
has_geometry 1100x600 || fail "Alt+Enter again gives a window of $(geometry_of), not 1100x600"
still "$wid" "$work/back.png" 2 50 20 "back from fullscreen"
echo "ok: Alt+Enter again gives the window back"

# Ending the program is the play test's (xvfb_play.sh); here it is stopped.
kill "$gpid" 2>/dev/null || true
wait "$gpid" 2>/dev/null || true
gpid=""

# Without --scale the window starts at the largest whole scale at which it fits
# the screen with its frame: 2 on the laptop screens of 1280 x 800 and 1366 x
# 768 (not 1, as a rule of two thirds of the height would give), and the boxes
# open wholly on the screen.
for screen in 1280x800 1366x768; do
  stop_xvfb
  start_xvfb "$work/xvfb.log" "${screen}x24"
  SDL_AUDIODRIVER=dummy "$work/prog/gemlift" >"$work/game.log" 2>&1 &
  gpid=$!
  wait_for_game_window "$gpid" || fail "$why"
  has_geometry 1000x560 || fail "on a screen of $screen the window starts at $(geometry_of), not 1000x560"
  still "$wid" "$work/start-$screen.png" 2 0 0 "the first window on a screen of $screen"
  # The high scores, the tallest box, reach below the window: at 2 it is moved
  # up so that all of it (its OK button at the bottom) is on the screen.
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key alt+g s
  box=""
  for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null || true); do
      [ "$w" = "$wid" ] && continue
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
      # Taller than the window and narrower: neither the root nor the game's.
      [ "$HEIGHT" -gt 600 ] && [ "$WIDTH" -lt 1000 ] && { box=$w; break 2; }
    done
    sleep 0.1
  done
  [ -n "$box" ] || fail "Alt+G S opened no high-score box on a screen of $screen"
  [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le "${screen#*x}" ] ||
    fail "on a screen of $screen the high-score box (${HEIGHT} high at $Y) runs over the screen's edge"
  xdotool key Escape
  kill "$gpid" 2>/dev/null || true
  wait "$gpid" 2>/dev/null || true
  gpid=""
done
echo "ok: on screens of 1280 x 800 and 1366 x 768 the window starts at twice the game's size, the boxes on the screen"

# In fullscreen on the laptop screen the picture is at 2 too, and the high
# scores, which would otherwise run past the bottom of the screen, are moved up
# onto it: in the box's middle column (x = 400) the last rows of the screen are
# its bottom frame, dark, under its white face, not the face running off the edge.
stop_xvfb
start_xvfb "$work/xvfb.log" 1280x800x24
SDL_AUDIODRIVER=dummy "$work/prog/gemlift" --fullscreen >"$work/game.log" 2>&1 &
gpid=$!
wait_for_game_window "$gpid" || fail "$why"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
xdotool key alt+g s
column=""
for _ in $(seq 20); do
  sleep 0.1
  import -window root "$work/full-scores.png"
  column=$(convert "$work/full-scores.png" -crop 1x24+400+776 +repage -threshold 50% -format '%[fx:p{0,0}.r]%[fx:p{0,23}.r]' info:)
  [ "$column" = "10" ] && break
done
[ "$column" = "10" ] ||
  fail "in fullscreen on 1280 x 800 the high-score box does not end on the screen (white at y 776, dark at 799: $column, not 10)"
echo "ok: in fullscreen on 1280 x 800 the high-score box is moved onto the screen"
echo "7 passed, 0 failed"
