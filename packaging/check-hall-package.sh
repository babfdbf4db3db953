#!/usr/bin/env bash
# DESCRIPTION: Check of the Debian package gemlift-hall, the hall of fame's
# server, as administrators get it (called by check-package.sh, which makes it
# with the game's package; or by hand on a package already made). Its control
# fields, run-time dependencies, conffile and file list are checked; lintian
# finds no error in it; its manual page passes man's warnings and tells every
# option of the server's help; its systemd unit passes systemd-analyze verify
# (where systemd is installed) and runs the server as a user of its own with
# its state folder, its options from /etc/default/gemlift-hall and the
# hardening it names. Where the check runs as root, dpkg installs the package
# into a private root with its maintainer scripts, the server is started there
# as the unit starts it (a user that is not root, in its state folder, with a
# temporary folder of its own and the options of the default file) and sent a
# recording made by the packaged verifier, which it verifies and lists; then
# removing the package leaves only the conffile and purging it nothing, the
# state folder neither. Without root the package is extracted with dpkg -x and
# the server started as the user running the check.
# Usage: check-hall-package.sh SOURCE_DIR DEB VERSION
# Exit status 77 (skipped) where a tool of the check is missing.
set -euo pipefail
source_dir=$1
deb=$2
version=$3
. "$(dirname "$0")/check-common.sh"
need_tools dpkg-deb lintian man timeout
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
check_folder hall-package hall.log "the hall"

# --- The package -------------------------------------------------------------
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "gemlift-hall_${version}-1_${arch}.deb" ] || fail "the package is named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gemlift-hall ] || fail "Package is $(field Package)"
[ "$(field Source)" = gemlift ] || fail "Source is $(field Source)"
[ "$(field Version)" = "${version}-1" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section is $(field Section)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libsqlite3-0 libcpp-httplib init-system-helpers; do
  [[ ", $depends" == *", $lib"* ]] || fail "Depends lacks $lib: $depends"
done
case "$depends" in
  *libgtest* | *libbenchmark* | *-dev* | *libsdl2*) fail "Depends names a package the server does not run with: $depends" ;;
esac
echo "ok: $(basename "$deb"), Depends: $depends"

check_file_list "$deb" "" <<'EOF'
/etc/default/gemlift-hall
/lib/systemd/system/gemlift-hall.service
/usr/sbin/gemlift-hall
/usr/libexec/gemlift-hall/gemlift-replay
/usr/share/man/man8/gemlift-hall.8.gz
/usr/share/doc/gemlift-hall/copyright
/usr/share/doc/gemlift-hall/changelog.Debian.gz
/usr/share/doc/gemlift-hall/hall.md.gz
EOF
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = /etc/default/gemlift-hall ] ||
  fail "the conffiles are not /etc/default/gemlift-hall alone: $(cat "$work/control/conffiles")"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || fail "no maintainer script $script"
  sh -n "$work/control/$script" || fail "$script is not a shell script"
done
echo "ok: $(wc -l <"$work/files.txt") files, /etc/default/gemlift-hall a conffile, the maintainer scripts"

check_lintian "$deb"

# --- The files of the package --------------------------------------------------
root="$work/root"
installed=""
if [ "$(id -u)" -eq 0 ]; then
  # A dpkg database of its own, the maintainer scripts run outside a chroot with
  # DPKG_ROOT naming the private root, as dpkg runs them for such a root: they
  # touch no unit and no folder of the machine's.
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
  : >"$root/var/lib/dpkg/status"
  dpkg_private=(dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null)
  "${dpkg_private[@]}" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg could not install the package into a private root"; }
  installed=yes
  # The unit enabled, as Debian's postinst enables units (deb-systemd-helper,
  # where it is installed, acts on DPKG_ROOT).
  if command -v deb-systemd-helper >/dev/null; then
    wants="$root/etc/systemd/system/multi-user.target.wants/gemlift-hall.service"
    [ "$(readlink "$wants")" = /lib/systemd/system/gemlift-hall.service ] || fail "postinst did not enable the unit"
  fi
else
  dpkg -x "$deb" "$root"
fi
chmod 755 "$root"
for program in usr/sbin/gemlift-hall usr/libexec/gemlift-hall/gemlift-replay; do
  sections=$(readelf -S --wide "$root/$program")
  if grep -Eq '\.symtab|\.debug_' <<<"$sections"; then fail "the packaged $program is not stripped"; fi
done
got=$(env -i PATH=/usr/bin:/bin timeout 10 "$root/usr/sbin/gemlift-hall" --version 2>&1) || fail "--version failed: $got"
[ "$got" = "gemlift-hall $version" ] || fail "--version says '$got', not 'gemlift-hall $version'"

# The manual page: no warning, and every option of the help told in it, as the
# manual writes a hyphen (\-).
manpage="$root/usr/share/man/man8/gemlift-hall.8.gz"
man_errors=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
[ -z "$man_errors" ] || fail "man --warnings: $man_errors"
manual_text=$(zcat "$manpage" | sed 's/\\-/-/g')
help=$(env -i PATH=/usr/bin:/bin timeout 10 "$root/usr/sbin/gemlift-hall" --help 2>&1) || fail "--help failed: $help"
options=$(grep -oE -- '--[a-z][-a-z]*' <<<"$help" | sort -u)
[ "$(wc -l <<<"$options")" -ge 11 ] || fail "the help lists too few options: $help"
for option in $options; do
  grep -qF -- "$option" <<<"$manual_text" || fail "the manual page does not tell $option"
done
changelog=$(zcat "$root/usr/share/doc/gemlift-hall/changelog.Debian.gz")
[[ "${changelog%%$'\n'*}" == "gemlift (${version}-1) "* ]] || fail "the changelog's first entry is not gemlift ${version}-1"
echo "ok: stripped, --version, the manual page tells every option:" $options

# --- The unit ------------------------------------------------------------------
unit="$root/lib/systemd/system/gemlift-hall.service"
# key=value as the unit sets it (its last setting of the key).
setting() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
expect() { [ "$(setting "$1")" = "$2" ] || fail "the unit's $1 is '$(setting "$1")', not '$2'"; }
expect ExecStart '/usr/sbin/gemlift-hall $GEMLIFT_HALL_OPTIONS'
expect EnvironmentFile -/etc/default/gemlift-hall
expect DynamicUser yes
expect StateDirectory gemlift-hall
expect WorkingDirectory '%S/gemlift-hall'
for key in NoNewPrivileges PrivateTmp ProtectHome PrivateDevices ProtectKernelTunables ProtectKernelModules \
           ProtectControlGroups RestrictSUIDSGID LockPersonality; do
  expect "$key" yes
done
expect ProtectSystem strict
expect CapabilityBoundingSet ''
expect WantedBy multi-user.target
grep -Eq '^(User|Group)=' "$unit" && fail "the unit names a user or group of its own: DynamicUser makes it"
if command -v systemd-analyze >/dev/null; then
  # The system's own units beside the package's, as on an installed system, so
  # that the unit's dependencies are found.
  mkdir -p "$work/units/lib/systemd/system" "$work/units/usr/sbin"
  cp -r /lib/systemd/system/. "$work/units/lib/systemd/system/"
  cp "$unit" "$work/units/lib/systemd/system/"
  cp "$root/usr/sbin/gemlift-hall" "$work/units/usr/sbin/"
  verify=$(systemd-analyze verify --man=no --root="$work/units" gemlift-hall.service 2>&1) ||
    fail "systemd-analyze verify: $verify"
  [ -z "$verify" ] || fail "systemd-analyze verify: $verify"
  echo "ok: systemd-analyze verify finds nothing to say of the unit"
else
  echo "skip: systemd-analyze verify (systemd is not installed)"
fi
defaults="$root/etc/default/gemlift-hall"
grep -Ev '^(#|$)' "$defaults" && fail "/etc/default/gemlift-hall sets something: its defaults are comments"
grep -q '^#GEMLIFT_HALL_OPTIONS=' "$defaults" || fail "/etc/default/gemlift-hall has no commented GEMLIFT_HALL_OPTIONS"
echo "ok: the unit runs the server as a user of its own, hardened; the default file is comments"

# --- The server as the unit runs it --------------------------------------------
# Its state folder (StateDirectory), owned by its user; a temporary folder of
# its own (PrivateTmp); the options of the default file with its commented line
# taken as set, then a free port instead of 8080.
state="$root/var/lib/gemlift-hall"
tmp="$work/tmp"
mkdir -p "$state" "$tmp"
# The first of systemd's dynamic users.
uid=61184
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: setpriv is needed to run as the unit's user"; exit 77; }
  chown "$uid:$uid" "$state" "$tmp"
  chmod 700 "$state"
  run_as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --no-new-privs)
fi
GEMLIFT_HALL_OPTIONS=""
eval "$(sed -n 's/^#GEMLIFT_HALL_OPTIONS=/GEMLIFT_HALL_OPTIONS=/p' "$defaults")"
[ -n "$GEMLIFT_HALL_OPTIONS" ] || fail "the default file's commented options are empty"
# The unit's command with its variable split into words, as systemd splits $VAR.
exec_start=$(setting ExecStart)
read -r -a command <<<"${exec_start%% *} $GEMLIFT_HALL_OPTIONS --listen 127.0.0.1:0"
(cd "$state" && exec env -i PATH=/usr/bin:/bin TMPDIR="$tmp" "${run_as[@]}" "$root${command[0]}" "${command[@]:1}" \
   >"$work/hall.out" 2>"$work/hall.log") &
pid=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$work/hall.out" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the server ended: $(cat "$work/hall.out")"
  sleep 0.1
done
port=$(sed -n 's|^gemlift-hall: listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$work/hall.out")
[ -n "$port" ] || fail "the server did not say where it listens: $(cat "$work/hall.out")"
if [ "$(id -u)" -eq 0 ]; then
  # The subshell has become the server (exec through env and setpriv).
  [ "$(readlink "/proc/$pid/exe")" = "$root/usr/sbin/gemlift-hall" ] || fail "$pid is not the server"
  [ "$(awk '/^Uid:/ { print $2, $3, $4, $5 }' "/proc/$pid/status")" = "$uid $uid $uid $uid" ] ||
    fail "the server does not run as uid $uid: $(grep '^Uid:' "/proc/$pid/status")"
fi

# A game quit from the menu, recorded by the packaged driver itself.
mkdir -p "$work/game/program"
printf 'move 200 100\ntick 2\nmove 210 110\ntick 1\ncommand 190\n' >"$work/game/script.txt"
"$root/usr/libexec/gemlift-hall/gemlift-replay" --dir "$work/game/program" --clock 1799064000 \
  --record "$work/game/game.rec" "$work/game/script.txt" >"$work/game/record.log" 2>&1 ||
  fail "the packaged gemlift-replay could not record a game: $(cat "$work/game/record.log")"
# request METHOD PATH [BODY_FILE]: the answer, head and body, over bash's /dev/tcp.
request() {
  local length=0
  [ $# -lt 3 ] || length=$(stat -c %s "$3")
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n' \
    "$1" "$2" "$length" >&3
  [ $# -lt 3 ] || cat "$3" >&3
  timeout 60 cat <&3
  exec 3<&-
}
answer=$(request POST /api/games "$work/game/game.rec")
[[ "$answer" == "HTTP/1.1 201 "* ]] || fail "the recording was not taken: $answer"
grep -q '"clock":1799064000' <<<"$answer" || fail "the entry is not the recording's game: $answer"
answer=$(request GET /api/games)
[[ "$answer" == "HTTP/1.1 200 "* ]] && grep -q '"replay":"/api/games/1/replay"' <<<"$answer" ||
  fail "the hall does not list the game: $answer"
[ -s "$state/hall.db" ] || fail "no database in the state folder: $(ls -la "$state")"
if [ "$(id -u)" -eq 0 ]; then
  [ "$(stat -c %u "$state/hall.db")" = "$uid" ] || fail "the database is not the unit's user's"
fi
kill -TERM "$pid"
set +e; wait "$pid"; status=$?; set -e
pid=""
[ "$status" -eq 0 ] || fail "the server ended with status $status after SIGTERM"
echo "ok: started as the unit starts it (uid $uid, in its state folder): a game verified, listed, kept in hall.db"

# --- Removing and purging the package --------------------------------------------
# Every file left in the private root's /usr, /lib and /etc.
left_files() {
  local folder
  for folder in usr lib etc; do
    if [ -d "$root/$folder" ]; then find "$root/$folder" -mindepth 1 -not -type d; fi
  done
}
if [ -n "$installed" ]; then
  "${dpkg_private[@]}" -r gemlift-hall >"$work/dpkg-remove.log" 2>&1 ||
    { cat "$work/dpkg-remove.log"; fail "dpkg could not remove the package"; }
  # Left: the conffile, and where deb-systemd-helper is, the unit's links,
  # the enabled one and the mask that keeps a removed unit from starting,
  # which a purge removes.
  left=$(left_files | grep -vxF -e "$root/etc/default/gemlift-hall" \
    -e "$root/etc/systemd/system/multi-user.target.wants/gemlift-hall.service" \
    -e "$root/etc/systemd/system/gemlift-hall.service" || true)
  [ -z "$left" ] || fail "removing the package left more than its conffile: $left"
  [ -f "$root/etc/default/gemlift-hall" ] || fail "removing the package removed its conffile"
  if [ -L "$root/etc/systemd/system/gemlift-hall.service" ]; then
    [ "$(readlink "$root/etc/systemd/system/gemlift-hall.service")" = /dev/null ] || fail "the unit's mask is no mask"
  fi
  "${dpkg_private[@]}" -P gemlift-hall >"$work/dpkg-purge.log" 2>&1 ||
    { cat "$work/dpkg-purge.log"; fail "dpkg could not purge the package"; }
  left=$(left_files)
  [ -z "$left" ] || fail "purging the package left $left"
  [ -e "$state" ] && fail "purging the package left the state folder: $(ls -la "$state")"
  echo "ok: removing the package leaves only its conffile, purging it nothing, the database neither"
fi
echo "passed"
