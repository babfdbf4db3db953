# Sourced by the packaging checks (check-package.sh, check-hall-package.sh,
# check-user-install.sh, check-fresh-clone.sh): how each begins, and the checks
# of a package that check-package.sh and check-hall-package.sh share.
# need_tools TOOL... (ends the check as skipped, status 77, where a tool is not
# installed) and start_xvfb are the Xvfb tests' own.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/xvfb.sh"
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
# check_file_list DEB WHAT: the files and links of the package DEB, in
# $work/files.txt, are those read from standard input, one a line, and nothing
# else; WHAT ends the message of a difference.
check_file_list() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort >"$work/files.txt"
  sort >"$work/expected.txt"
  diff -u "$work/expected.txt" "$work/files.txt" >"$work/files.diff" ||
    { cat "$work/files.diff"; fail "the package's files differ$2 (- expected, + found)"; }
}
# check_lintian DEB: lintian finds no error in the package DEB; what it still
# says is shown.
check_lintian() {
  local status=0
  lintian --fail-on error --pedantic --display-info "$1" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian.txt" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
  if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; fi
  echo "ok: lintian reports no error"
}
