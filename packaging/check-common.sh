# Sourced by the packaging checks (check-package.sh, check-hall-package.sh,
# check-user-install.sh, check-fresh-clone.sh): how each begins.
# need_tools TOOL...: ends the check as skipped (status 77) where a tool is not
# installed.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}
# check_folder NAME [LOG WHO]: makes the check's own folder, work
# (/tmp/gemlift-NAME.XXXXXX, which every user may enter: the program is started
# there as another user too). At exit the process in pid (the game or the
# server the check started), and the X server of tests/e2e/xvfb.sh's
# start_xvfb, are ended where they still run, and the folder is removed.
# fail then tells the file $work/LOG, where there is one, as what WHO said.
check_folder() {
  work=$(mktemp -d "/tmp/gemlift-$1.XXXXXX")
  chmod 755 "$work"
  pid=""
  fail_log=${2:-} fail_who=${3:-}
  trap end_check EXIT
}
end_check() {
  [ -z "${pid:-}" ] || kill "$pid" 2>/dev/null || true
  ! declare -F stop_xvfb >/dev/null || stop_xvfb
  rm -rf "$work"
}
# fail MESSAGE...: ends the check as failed, saying why.
fail() {
  echo "FAIL: $*"
  if [ -n "$fail_log" ] && [ -f "$work/$fail_log" ]; then
    echo "--- $fail_who said:"
    cat "$work/$fail_log"
  fi
  exit 1
}
