#!/usr/bin/env bash
# A game played live under Xvfb with --record, driven with xdotool: a jewel
# taken, every man lost, a name entered, "Play again?" answered No. Replayed
# headless by gemlift-replay it ends with the same settings file byte for byte
# and the same last picture; --verify prints its score, men and name; --play
# shows it in a window captioned as a replay, at 8 times the speed, and writes
# nothing; a recording cut short and one edited are refused naming a line, in
# a message box when watched.
# Usage: xvfb_record.sh GEMLIFT GEMLIFT_REPLAY
set -euo pipefail
game=$1
replay=$2
. "$(dirname "$0")/xvfb.sh"
need_tools Xvfb xdotool import convert compare cmp
make_work "$game" pictures
mkdir -p "$work/home" "$work/again" "$work/watch"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" SDL_AUDIODRIVER=dummy

start_xvfb "$work/xvfb.log"

fail() { echo "FAIL: $*"; echo "--- the game said:"; cat "$work/game.log" 2>/dev/null || true; exit 1; }
rec="$work/game.rec"

"$work/prog/gemlift" --record "$rec" >"$work/game.log" 2>&1 &
gpid=$!
wait_for_game_window "$gpid" || fail "$why"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5

# The recording names the clock that seeded the game: the headless run of the
# same clock says where the jewels lie.
[ "$(head -n 1 "$rec")" = "gemlift-recording 2" ] || fail "the recording's first line is $(head -n 1 "$rec")"
clock=$(sed -n 's/^clock \(-\?[0-9]*\)$/\1/p' "$rec" | head -n 1)
[ -n "$clock" ] || fail "no clock in the recording"
jewel=$(printf 'state\n' | "$replay" --dir "$work/again" --clock "$clock" |
  sed -n 's/.*"jewels": \[\[\([0-9]*\), \([0-9]*\), 1\].*/\1 \2/p' | head -n 1)
[ -n "$jewel" ] || fail "no jewel in the headless state"
rm -f "$work/again"/*
# The menu bar is 20 pixels above the client area.
read -r jx jy <<<"$jewel"
xdotool mousemove --window "$wid" 250 $((20 + 170)); sleep 0.2
xdotool mousemove --window "$wid" "$jx" $((20 + jy)); sleep 0.3
# Five men lost over the status bar; then the thief sweeps the floor until the
# guards have taken the others and touch it once more. The game then ends
# inside the guards' tick, so they stand still while its boxes are open, and
# the picture under them is the game's last.
for _ in $(seq 5); do
  xdotool mousemove --window "$wid" 250 $((20 + 170)); sleep 0.15
  xdotool mousemove --window "$wid" 250 $((20 + 250)); sleep 0.15
done
boxes() { xdotool search --onlyvisible --name '^New High Score$' 2>/dev/null | grep -c . || true; }
for i in $(seq 1200); do
  [ "$(boxes)" -gt 0 ] && break
  xdotool mousemove --window "$wid" $((30 + (i * 37) % 440)) $((20 + 140 + (i * 23) % 60))
  sleep 0.05
done
[ "$(boxes)" -gt 0 ] || fail "the guards did not end the game in 60 s"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^New High Score$' | head -n 1)" 2>/dev/null || true
sleep 0.3
xdotool type --delay 50 "Tester"
xdotool key Return; sleep 0.5
xdotool key Return; sleep 0.5
# The last picture, with the question's box over it: the box's rectangle is
# left out of the comparison.
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Gemlift$' 2>/dev/null | grep -v "^$wid$" || true)
  box=${box%%$'\n'*}
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no \"Play again?\" box"
eval "$(xdotool getwindowgeometry --shell "$wid")"
mx=$X my=$Y
eval "$(xdotool getwindowgeometry --shell "$box")"
bx=$((X - mx)) by=$((Y - my - 20))
import -window "$wid" "$work/live-full.png"
convert "$work/live-full.png" -crop 500x260+0+20 +repage \
  -fill black -draw "rectangle $bx,$by $((bx + WIDTH - 1)),$((by + HEIGHT - 1))" "$work/live.png"
xdotool key Tab Return
for _ in $(seq 100); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gpid" 2>/dev/null && fail "the game did not end after \"Play again?\" was answered No"
wait "$gpid" || fail "the recorded game ended with status $?"
gpid=""
tail -n 1 "$rec" | grep -Eqx 'end [0-9a-f]{16}' || fail "the recording does not end with its end line"
[ -f "$work/prog/TOVARIN.INI" ] || fail "the live game wrote no settings file"
echo "ok: a game recorded live ($(wc -l <"$rec") lines)"

# Replayed headless: the same settings file and the same last picture.
"$replay" --dir "$work/again" --last-picture "$work/replayed.png" "$rec" >"$work/replay.out" 2>&1 ||
  fail "the replay failed: $(cat "$work/replay.out")"
cmp "$work/prog/TOVARIN.INI" "$work/again/TOVARIN.INI" ||
  fail "the replay's settings file differs: $(cat -A "$work/again/TOVARIN.INI")"
convert "$work/replayed.png" -fill black \
  -draw "rectangle $bx,$by $((bx + WIDTH - 1)),$((by + HEIGHT - 1))" "$work/replayed-masked.png"
diff=$(compare -metric AE "$work/live.png" "$work/replayed-masked.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "the replay's last picture differs from the live one in $diff pixels"
echo "ok: replayed headless to the same settings file and the same last picture"

verdict=$("$replay" --verify "$rec") || fail "--verify failed"
echo "$verdict" | grep -q '"men": 0' || fail "--verify says $verdict"
echo "$verdict" | grep -q '"name": "Tester"' || fail "--verify says $verdict"
echo "$verdict" | grep -q '"score": [1-9]' || fail "--verify says $verdict"
echo "ok: --verify says $verdict"

# Cut short, and edited: refused, naming a line.
head -n $(($(wc -l <"$rec") / 2)) "$rec" >"$work/cut.rec"
status=0
"$replay" "$work/cut.rec" >/dev/null 2>"$work/cut.err" || status=$?
[ "$status" -eq 2 ] && grep -q "line [0-9]*: the recording stops here" "$work/cut.err" ||
  fail "a cut recording: status $status, $(cat "$work/cut.err")"
awk 'BEGIN { done = 0 } /^move / && !done && NR > 20 { $2 = $2 + 7; done = 1 } { print }' "$rec" >"$work/edited.rec"
status=0
"$replay" "$work/edited.rec" >/dev/null 2>"$work/edited.err" || status=$?
[ "$status" -eq 2 ] && grep -q "line [0-9]*: lines [0-9]* to [0-9]* are not as the game wrote them" "$work/edited.err" ||
  fail "an edited recording: status $status, $(cat "$work/edited.err")"
echo "ok: a cut and an edited recording are refused ($(head -c 100 "$work/cut.err"); $(head -c 100 "$work/edited.err"))"

# Watched: a window captioned as a replay, 8 times as fast, nothing written.
cp "$work/prog/gemlift" "$work/prog/asp.bmp" "$work/prog/gemlift.bmp" "$work/watch/" 2>/dev/null || true
cp "$work/prog/TOVARIN.INI" "$work/watch/"
before=$(cd "$work" && find watch home -printf '%p %s %T@\n' | sort)
"$work/watch/gemlift" --play "$rec" >"$work/game.log" 2>&1 &
gpid=$!
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Gemlift \(replay' 2>/dev/null || true)
  wid=${wid%%$'\n'*}
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window captioned as a replay"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
# The thief is the cursor: the desktop's pointer follows the recorded moves.
xdotool mousemove 1000 700
moved=""
for _ in $(seq 100); do
  eval "$(xdotool getmouselocation --shell)"
  [ "$X" != 1000 ] && { moved=yes; break; }
  sleep 0.1
done
[ -n "$moved" ] || fail "the pointer does not follow the replay"
# Space pauses: the caption says so, and the pointer stands still.
xdotool key space
for _ in $(seq 50); do
  [ -n "$(xdotool search --name '^Gemlift \(replay, paused\)$' 2>/dev/null || true)" ] && break
  sleep 0.1
done
[ -n "$(xdotool search --name '^Gemlift \(replay, paused\)$' 2>/dev/null || true)" ] ||
  fail "the caption does not say paused: $(xdotool getwindowname "$wid")"
sleep 0.3
before_pause=$(xdotool getmouselocation)
sleep 1
[ "$(xdotool getmouselocation)" = "$before_pause" ] || fail "the replay went on while paused"
xdotool key space
xdotool key Right Right Right
for _ in $(seq 50); do
  [ -n "$(xdotool search --name '^Gemlift \(replay at 8x\)$' 2>/dev/null || true)" ] && break
  sleep 0.1
done
[ -n "$(xdotool search --name '^Gemlift \(replay at 8x\)$' 2>/dev/null || true)" ] ||
  fail "the caption does not say 8x: $(xdotool getwindowname "$wid")"
for _ in $(seq 300); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gpid" 2>/dev/null && fail "the replay did not end"
wait "$gpid" || fail "--play ended with status $?"
gpid=""
after=$(cd "$work" && find watch home -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "--play wrote: $(diff <(echo "$before") <(echo "$after"))"
echo "ok: --play shows the replay at 8x and writes nothing"

# Watching an edited recording: a message box names the line, and the program
# ends with status 2 once it is answered.
"$work/watch/gemlift" --play "$work/edited.rec" >"$work/game.log" 2>&1 &
gpid=$!
box=""
for _ in $(seq 100); do
  box=$(xdotool search --onlyvisible --name '^Gemlift$' 2>/dev/null || true)
  box=${box%%$'\n'*}
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no message box for an edited recording"
grep -q "line [0-9]*: lines [0-9]* to [0-9]* are not as the game wrote them" "$work/game.log" ||
  fail "the edited recording's message: $(cat "$work/game.log")"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
for _ in $(seq 50); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$gpid" || status=$?
gpid=""
[ "$status" -eq 2 ] || fail "--play of an edited recording ended with status $status"
after=$(cd "$work" && find watch home -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "--play wrote: $(diff <(echo "$before") <(echo "$after"))"
echo "ok: --play of an edited recording tells its line in a box and ends with status 2"
