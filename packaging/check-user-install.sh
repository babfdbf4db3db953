#!/usr/bin/env bash
# DESCRIPTION: End-to-end check of an install as its users get it. A per-user
# install (prefix ~/.local of a fresh home) is started by its command `gemlift`
# under Xvfb: the window appears with its icon and the window class of the
# desktop entry, its status bar shows the text faces exactly as the headless
# rendering does (the faces are found without the source tree), and the options
# box's OK writes TOVARIN.INI beside the program. A system-wide install whose
# folder the player cannot write keeps the file in ~/.config/gemlift/ instead.
# Usage: check-user-install.sh CMAKE BUILD_DIR GEMLIFT_REPLAY
# Exit status 77 (skipped) where Xvfb or xdotool is missing.
set -euo pipefail
cmake=$1
build=$2
replay=$3
. "$(dirname "$0")/check-common.sh"
need_tools Xvfb xdotool xprop import compare
check_folder user-install game.log "the game"
xpid=""

start_xvfb "$work/xvfb.log"

# Starts `gemlift` as the desktop entry would (through PATH) as the user whose
# home is $1, optionally through a command that changes the user ($2...); waits
# for the window and leaves its id in $wid.
start_game() {
  local home=$1; shift
  env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
    "$@" gemlift >"$work/game.log" 2>&1 &
  pid=$!
  wait_for_game_window "$pid" || fail "$why"
  sleep 0.5
}

# Opens Game > Options... with the keyboard and confirms it with Enter (OK),
# which writes the speed and the pause setting at once.
confirm_options() {
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.2
  xdotool key alt+g; sleep 0.3
  xdotool key o; sleep 0.5
  xdotool key Return; sleep 0.7
}

stop_game() {
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  for _ in 1 2 3; do
    xdotool key --clearmodifiers alt+F4
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null || break
  done
  kill -0 "$pid" 2>/dev/null && fail "Alt+F4 did not end the program"
  set +e; wait "$pid"; local status=$?; set -e
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after Alt+F4"
}

# --- A per-user install ------------------------------------------------------
home="$work/home"
mkdir -p "$home"
"$cmake" --install "$build" --prefix "$home/.local" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install failed"; }
start_game "$home"
echo "window $wid of the per-user install"

class=$(xprop -id "$wid" WM_CLASS)
[[ "$class" == *'"gemlift"'* ]] || fail "WM_CLASS is $class, not gemlift as the desktop entry's StartupWMClass"
# Into a file, then its first lines: the icon's listing is megabytes long, and a
# `| head` would let xprop die of SIGPIPE under pipefail.
xprop -id "$wid" _NET_WM_ICON >"$work/icon.txt" || fail "xprop could not read the window's icon"
icon=$(sed -n 1,3p "$work/icon.txt")
[[ "$icon" =~ Icon\ \(([0-9]+)\ x\ ([0-9]+)\) ]] || fail "the window has no icon: $icon"
echo "ok: WM_CLASS gemlift, icon ${BASH_REMATCH[1]}x${BASH_REMATCH[2]}"

# The status bar (the bottom 32 rows under the 20-row menu bar) as the headless
# program renders it: the same faces, compiled into both programs. Its top four
# rows are left out: a guard at the bottom of the field can reach into them, and
# the guards of this run are placed by its own clock. So is the men pane (x from
# 375 to 435): the thief stands at the field's top-left corner until the cursor
# first enters the field, and a guard that runs over that corner while the
# window has the focus costs a man, so on a slow machine the count may already
# be 8. The jewel's name, the strip and the score cannot change without the mouse.
import -window "$wid" "$work/shot.png"
mkdir -p "$work/refdir"
printf 'screenshot %s main\n' "$work/ref.png" | "$replay" --dir "$work/refdir" --clock 1 >/dev/null
for part in 375x28+0 65x28+435; do
  convert "$work/shot.png" -crop "$part+252" +repage "$work/status.png"
  convert "$work/ref.png" -crop "$part+232" +repage "$work/statusref.png"
  diff=$(compare -metric AE "$work/status.png" "$work/statusref.png" null: 2>&1 || true)
  [ "$diff" = "0" ] || fail "the status bar ($part) differs from the headless rendering in $diff pixels"
done
echo "ok: the status bar's text is drawn with the game's own faces"

confirm_options
stop_game
[ -f "$home/.local/lib/gemlift/TOVARIN.INI" ] || fail "no TOVARIN.INI beside the program after OK in the options box"
grep -q '^Speed=1' "$home/.local/lib/gemlift/TOVARIN.INI" || fail "TOVARIN.INI lacks the speed: $(cat "$home/.local/lib/gemlift/TOVARIN.INI")"
[ -e "$home/.config/gemlift/TOVARIN.INI" ] && fail "a settings file was written to ~/.config as well"
echo "ok: the per-user install keeps TOVARIN.INI beside the program"

# --- A system-wide install the player cannot write ---------------------------
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  sys="$work/usr"
  "$cmake" --install "$build" --prefix "$sys" >"$work/install.log" 2>&1 || fail "cmake --install failed"
  chmod -R a+rX,go-w "$sys"
  player="$work/player"
  mkdir -p "$player/.local/bin"
  ln -s "$sys/bin/gemlift" "$player/.local/bin/gemlift"
  chown -R 65534:65534 "$player"
  start_game "$player" setpriv --reuid=65534 --regid=65534 --clear-groups
  echo "window $wid of the system-wide install, run by an unprivileged user"
  confirm_options
  stop_game
  [ -f "$player/.config/gemlift/TOVARIN.INI" ] || fail "no TOVARIN.INI in ~/.config/gemlift/ of the player"
  [ -e "$sys/lib/gemlift/TOVARIN.INI" ] && fail "a settings file appeared in the read-only program folder"
  echo "ok: a read-only install keeps TOVARIN.INI in ~/.config/gemlift/"
else
  echo "(the read-only system-wide case needs root and setpriv to run as another user: not checked)"
fi
echo "passed"
