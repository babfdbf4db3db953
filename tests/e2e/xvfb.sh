# Sourced by the scripts that drive the real game under a private X server.
# need_tools TOOL...: ends the test as skipped (status 77) where a tool is not
# installed.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}
# make_work [GAME [pictures]]: makes the test's own temporary folder, work,
# with GAME copied to $work/prog/gemlift (with "pictures", the About box's
# picture files from beside GAME too, where there are any). At exit the game
# (gpid) and the X server of start_xvfb are ended where they still run, the
# folder is copied to $KEEP where KEEP is set (to look at a failure) and removed.
make_work() {
  work=$(mktemp -d)
  trap end_work EXIT
  [ $# -gt 0 ] || return 0
  mkdir -p "$work/prog"
  cp "$1" "$work/prog/gemlift"
  if [ "${2:-}" = pictures ]; then
    cp "$(dirname "$1")"/asp.bmp "$(dirname "$1")"/gemlift.bmp "$work/prog/" 2>/dev/null || true
  fi
}
end_work() {
  [ -z "${gpid:-}" ] || kill "$gpid" 2>/dev/null || true
  stop_xvfb
  [ -z "${KEEP:-}" ] || cp -r "$work" "$KEEP"
  rm -rf "$work"
}
# start_xvfb LOGFILE [SCREEN]: starts Xvfb on a display number it chooses itself
# (so servers started side by side never collide), with a screen of SCREEN
# (default 800x600x24, where the game starts at its own size: from 1024 x 768
# on it starts at twice that), sets xpid and DISPLAY, waits until the server
# answers and puts the pointer in the screen's bottom-right corner, which the
# game's windows never reach (the server's own place for it, the middle, lies
# over the window on a small screen).
# -noreset: an X server otherwise starts over each time its last client leaves,
# and drops the connections that arrive meanwhile; every xdotool call that ends
# with no game connected would leave the next client (the game itself) a moment
# in which it cannot connect.
# Servers started side by side choose their numbers themselves, but one that
# ends removes its socket file as it goes, perhaps after another server took
# its number: no server starts while another ends, in any test of this user
# (the tests run side by side; test_sdl takes the same lock).
xvfb_lock=${TMPDIR:-/tmp}/gemlift-xvfb-$(id -u).lock
start_xvfb() {
  local log=$1 screen=${2:-800x600x24} fifo number lock
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec {lock}>>"$xvfb_lock"
  flock "$lock"
  # The server must not hold the lock: its descriptor is closed for it.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" {lock}>&- >"$log" 2>&1 &
  xpid=$!
  read -r -t 10 number <"$fifo" || number=""
  exec {lock}>&-
  rm -f "$fifo"
  [ -n "$number" ] || { echo "FAIL: Xvfb did not start"; cat "$log"; exit 1; }
  export DISPLAY=":$number"
  local _
  local size=${screen%x*}
  for _ in $(seq 100); do
    xdotool mousemove "$((${size%x*} - 1))" "$((${size#*x} - 1))" >/dev/null 2>&1 && return 0
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: Xvfb on $DISPLAY does not answer"
  cat "$log"
  exit 1
}
# wait_for_game_window PID [TENTHS]: waits up to TENTHS tenths of a second
# (default 100) for the game's window, titled "Gemlift", and sets wid to it. On
# failure it returns 1 with why saying what went wrong: the process PID ended
# first, or no window came.
wait_for_game_window() {
  local pid=$1 tenths=${2:-100} _
  wid="" why=""
  for _ in $(seq "$tenths"); do
    # The whole list, then its first line: a `| head` under pipefail would let
    # the writer die of SIGPIPE.
    wid=$(xdotool search --name '^Gemlift$' 2>/dev/null || true)
    wid=${wid%%$'\n'*}
    [ -n "$wid" ] && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      why="the game ended before its window appeared"
      return 1
    fi
    sleep 0.1
  done
  why="no window titled Gemlift appeared"
  return 1
}
# wait_for_pause_box [SCALE]: waits up to 5 s for the pause box, the first
# visible window other than the game's ($wid) that is wide and low (over 400
# by under 60 pixels at the picture's SCALE, default 1); sets pause to it and
# X, Y, WIDTH, HEIGHT to its geometry, or returns 1. A loop that stops itself:
# no `| head` whose early close would kill the writer under pipefail.
wait_for_pause_box() {
  local scale=${1:-1} w g _
  pause=""
  for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null || true); do
      [ "$w" = "$wid" ] && continue
      g=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
      eval "$g"
      if [ "${WIDTH:-0}" -gt $((400 * scale)) ] && [ "${HEIGHT:-0}" -lt $((60 * scale)) ]; then
        pause=$w
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
# stop_xvfb: ends the server started by start_xvfb and waits until it is gone:
# an ending server removes its socket file, whoever's it is by then, so it must
# be gone before another server may take its number.
stop_xvfb() {
  [ -n "${xpid:-}" ] || return 0
  local lock
  exec {lock}>>"$xvfb_lock"
  flock "$lock"
  if kill "$xpid" 2>/dev/null; then
    for _ in $(seq 200); do kill -0 "$xpid" 2>/dev/null || break; sleep 0.01; done
    kill -9 "$xpid" 2>/dev/null || true
  fi
  exec {lock}>&-
  xpid=""
}
