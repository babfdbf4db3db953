#!/usr/bin/env bash
# DESCRIPTION: Games recorded live with --record under a private X server (Xvfb,
# no window manager) while the desktop does something to the window, each
# played through and checked by gemlift-replay --verify: the window resized,
# covered by another client's window that then goes away, Alt+Enter to
# fullscreen and back, the focus given to another window and back, the pointer
# leaving the window and coming back; fullscreen again on the second level,
# reached by taking every jewel of the first. Both levels are the planet, whose
# stars are drawn with random numbers at every paint, so a repaint the
# recording does not hold makes the replay's game another one. One table of
# cases; each drives the thief with xdotool before, during and after its
# disturbance, ends the game as xvfb_record.sh does (a jewel taken, every man
# lost, a name typed, "Play again?" answered No), and prints ok with the
# verdict or FAIL with the verifier's message, the recording's lines around the
# line it names and the window events SDL saw.
# Usage: xvfb_record_desktop.sh GEMLIFT GEMLIFT_REPLAY
# Exit status 77 (skipped) where Xvfb, xdotool, xmessage or ImageMagick is missing.
set -uo pipefail
game=$1
replay=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
need_tools Xvfb xdotool xmessage import compare
make_work

# ---------------------------------------------------------------------------
# Helpers. Each case runs in a subshell of its own with its own X server, game
# folder and home; its trap ends what it started.
# ---------------------------------------------------------------------------

# The game's picture is 500 x 280 (a menu bar of 20 over the client area),
# shown at scale 1 on this screen, centred in a window larger than it (the
# window resized, or fullscreen). place reads where it stands now; at moves the
# thief to client point X, Y of the picture.
place() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  ox=$(((WIDTH - 500) / 2)) oy=$(((HEIGHT - 280) / 2))
}
at() { xdotool mousemove --window "$wid" $((ox + $1)) $((oy + 20 + $2)); }
# A few steps over the field's top half, where the first level's guards seldom come.
wander() {
  local i
  for i in $(seq "$1"); do
    at $((60 + (i * 53) % 240)) $((40 + (i * 29) % 80)); sleep 0.1
  done
}
# Waits up to 5 s until the window is WxH.
has_size() {
  local _
  for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "${WIDTH}x${HEIGHT}" = "$1" ] && return 0
    sleep 0.1
  done
  echo "the window is ${WIDTH}x$HEIGHT, not $1"
  return 1
}
# Another client's window at X, Y of the screen, of W x H, whose id is left in
# other (and its process in opid) once it is mapped.
other_window() {
  xmessage -name intruder -title intruder -geometry "$3x$4+$1+$2" "another window" >/dev/null 2>&1 &
  opid=$!
  local _
  for _ in $(seq 50); do
    other=$(xdotool search --onlyvisible --name '^intruder$' 2>/dev/null || true)
    other=${other%%$'\n'*}
    [ -n "$other" ] && return 0
    sleep 0.1
  done
  echo "the other window did not appear"
  return 1
}
close_other() {
  kill "$opid" 2>/dev/null
  wait "$opid" 2>/dev/null
  opid=""
  local _
  for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name '^intruder$' 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  echo "the other window did not go"
  return 1
}

# ---------------------------------------------------------------------------
# The disturbances, each done while the thief plays the first level.
# ---------------------------------------------------------------------------
disturb_resize() {
  xdotool windowsize "$wid" 640 400
  has_size 640x400 || return 1
  place
  wander 6
  xdotool windowsize "$wid" 500 280
  has_size 500x280 || return 1
  place
}
disturb_cover() {
  # Over the window's right part, away from the thief at the left.
  place
  other_window $((X + 330)) $((Y + 60)) 150 120 || return 1
  wander 4
  close_other || return 1
}
disturb_fullscreen() {
  xdotool key alt+Return
  has_size 800x600 || return 1
  place
  wander 6
  xdotool key alt+Return
  has_size 500x280 || return 1
  place
}
disturb_focus() {
  # Beside the window, not over it: only the focus moves.
  other_window 560 380 150 120 || return 1
  xdotool windowfocus --sync "$other" 2>/dev/null || true
  wander 4
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  close_other || return 1
}
disturb_leave() {
  xdotool mousemove 700 500; sleep 0.5
  wander 4
}

# The status bar's jewel pane, which names the level's jewel.
jewel_pane() { import -window "$wid" -crop 300x20+10+254 +repage "$1"; }

# One game recorded with disturbance NAME done on level LEVEL (1 or 2), then
# --verify.
play_case() {
  local name=$1 level=$2 dir=$work/$1-$2 _ i
  mkdir -p "$dir/prog" "$dir/home" "$dir/again"
  cp "$game" "$dir/prog/gemlift"
  cp "$(dirname "$game")"/asp.bmp "$(dirname "$game")"/gemlift.bmp "$dir/prog/" 2>/dev/null || true
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" SDL_AUDIODRIVER=dummy
  # SDL's list of the events it sends (window events among them), for the
  # message of a failing case.
  export SDL_EVENT_LOGGING=1
  rec=$dir/game.rec log=$dir/game.log
  start_xvfb "$dir/xvfb.log"
  # One jewel taken (a jewel's place is its top left corner), or for the second
  # level all of them. A guard in the way may cost a man and keep the thief from
  # a jewel: a game in which the jewel pane does not come to name another jewel
  # is ended and another started, up to five.
  take() { while [ $# -ge 3 ]; do at $(($1 + 5)) $(($2 + 8)); sleep 0.15; shift 3; done; }
  local attempt clock jewels next=""
  for attempt in 1 2 3 4 5; do
    rm -f "$rec" "$dir/again"/*
    "$dir/prog/gemlift" --record "$rec" >"$log" 2>&1 &
    gpid=$!
    wait_for_game_window "$gpid" || { echo "$why"; return 1; }
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    sleep 0.5
    place
    # The headless game of the recording's clock says where the jewels lie.
    clock=$(sed -n 's/^clock \(-\?[0-9]*\)$/\1/p' "$rec" | head -n 1)
    [ -n "$clock" ] || { echo "no clock in the recording"; return 1; }
    jewels=$(printf 'state\n' | "$replay" --dir "$dir/again" --clock "$clock" |
      sed -n 's/.*"jewels": \(.*\)\], "timer".*/\1/p' | grep -o '\[[0-9]*, [0-9]*, 1\]' | tr -d '[],')
    [ -n "$jewels" ] || { echo "no jewel in the headless state"; return 1; }
    at 250 170; sleep 0.2
    if [ "$level" = 1 ]; then
      take ${jewels%%$'\n'*}
      break
    fi
    jewel_pane "$dir/pane1.png"
    take $jewels
    for _ in $(seq 10); do
      jewel_pane "$dir/pane2.png"
      [ "$(compare -metric AE "$dir/pane1.png" "$dir/pane2.png" null: 2>&1)" != 0 ] && { next=yes; break 2; }
      sleep 0.15
    done
    kill "$gpid" 2>/dev/null
    wait "$gpid" 2>/dev/null
    gpid=""
  done
  [ "$level" = 1 ] || [ -n "$next" ] || { echo "in five games the thief did not take every jewel of the first level"; return 1; }
  wander 4
  "disturb_$name" || return 1
  wander 4
  # Five men lost over the status bar; then the thief sweeps the floor until
  # the guards have taken the others.
  for _ in $(seq 5); do
    at 250 170; sleep 0.15
    at 250 250; sleep 0.15
  done
  boxes() { xdotool search --onlyvisible --name '^New High Score$' 2>/dev/null | grep -c . || true; }
  for i in $(seq 1200); do
    [ "$(boxes)" -gt 0 ] && break
    at $((30 + (i * 37) % 440)) $((140 + (i * 23) % 60))
    sleep 0.05
  done
  [ "$(boxes)" -gt 0 ] || { echo "the guards did not end the game in 60 s"; return 1; }
  xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^New High Score$' | head -n 1)" 2>/dev/null || true
  sleep 0.3
  xdotool type --delay 50 "Tester"
  xdotool key Return; sleep 0.5
  xdotool key Return; sleep 0.5
  local box=""
  for _ in $(seq 50); do
    box=$(xdotool search --onlyvisible --name '^Gemlift$' 2>/dev/null | grep -v "^$wid$" || true)
    box=${box%%$'\n'*}
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { echo "no \"Play again?\" box"; return 1; }
  xdotool key Tab Return
  for _ in $(seq 100); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$gpid" 2>/dev/null && { echo "the game did not end after \"Play again?\" was answered No"; return 1; }
  wait "$gpid" || { echo "the recorded game ended with status $?"; return 1; }
  gpid=""
  tail -n 1 "$rec" | grep -Eqx 'end [0-9a-f]{16}' || { echo "the recording does not end with its end line"; return 1; }

  local verdict status=0 line
  verdict=$("$replay" --verify "$rec" 2>"$dir/verify.err") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "--verify ended with status $status: $(cat "$dir/verify.err")"
    line=$(sed -n 's/.*: line \([0-9]*\): .*/\1/p' "$dir/verify.err" | head -n 1)
    if [ -n "$line" ]; then
      echo "the recording ($(wc -l <"$rec") lines) around line $line:"
      sed -n "$((line > 6 ? line - 6 : 1)),$((line + 3))p;$((line + 3))q" "$rec" | nl -ba -v $((line > 6 ? line - 6 : 1))
    fi
    echo "the window events SDL sent:"
    grep -o 'SDL_WINDOWEVENT.*' "$log" | sed 's/^/  /'
    return 1
  fi
  # The level the disturbance was done on, or a later one: the thief plays on
  # after it and may clear the level.
  local reached='[1-9][0-9]*'
  [ "$level" = 1 ] || reached='([2-9]|1[0-4])'
  grep -Eq '^\{"score": [1-9][0-9]*, "level": '"$reached"', "passage": false, "men": 0, "name": "Tester", "ended": "caught", "games": 1, .*"format": 2, ' <<<"$verdict" ||
    { echo "--verify says $verdict"; return 1; }
  echo "$verdict ($(wc -l <"$rec") lines)"
}
stop_case() {
  [ -n "${opid:-}" ] && kill "$opid" 2>/dev/null
  [ -n "${gpid:-}" ] && kill "$gpid" 2>/dev/null
  stop_xvfb
  wait 2>/dev/null
  return 0
}

# ---------------------------------------------------------------------------
# The table
# ---------------------------------------------------------------------------
# disturbance|level|what
cases=(
  "resize|1|the window resized to 640 x 400 and back"
  "cover|1|another window over part of the game's, then gone"
  "fullscreen|1|Alt+Enter to fullscreen and Alt+Enter back"
  "focus|1|the focus given to another window and back"
  "leave|1|the pointer leaving the window and coming back"
  "fullscreen|2|Alt+Enter to fullscreen and back on the second level"
)
passed=0 failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name level what <<<"$entry"
  if out=$( (trap stop_case EXIT; play_case "$name" "$level") 2>&1 ); then
    echo "ok: $what: ${out##*$'\n'}"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    sed 's/^/    /' <<<"$out"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
