# Sourced by the scripts that drive the real game under a private X server.
# start_xvfb LOGFILE [SCREEN]: starts Xvfb on a display number it chooses itself
# (so servers started side by side never collide), with a screen of SCREEN
# (default 1024x768x24), sets xpid and DISPLAY, and waits until the server answers.
# -noreset: an X server otherwise starts over each time its last client leaves,
# and drops the connections that arrive meanwhile; every xdotool call that ends
# with no game connected would leave the next client (the game itself) a moment
# in which it cannot connect.
start_xvfb() {
  local log=$1 screen=${2:-1024x768x24} fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" >"$log" 2>&1 &
  xpid=$!
  read -r -t 10 number <"$fifo" || number=""
  rm -f "$fifo"
  [ -n "$number" ] || { echo "FAIL: Xvfb did not start"; cat "$log"; exit 1; }
  export DISPLAY=":$number"
  local _
  for _ in $(seq 100); do
    xdotool getmouselocation >/dev/null 2>&1 && return 0
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: Xvfb on $DISPLAY does not answer"
  cat "$log"
  exit 1
}
# stop_xvfb: ends the server started by start_xvfb and waits until it is gone:
# an ending server removes its socket file, whoever's it is by then, so it must
# be gone before another server may take its number.
stop_xvfb() {
  [ -n "${xpid:-}" ] || return 0
  kill "$xpid" 2>/dev/null || { xpid=""; return 0; }
  for _ in $(seq 200); do kill -0 "$xpid" 2>/dev/null || break; sleep 0.01; done
  kill -9 "$xpid" 2>/dev/null || true
  xpid=""
}
