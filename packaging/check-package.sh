#!/usr/bin/env bash
# DESCRIPTION: End-to-end check of the Debian package as players get it.
# tools/make-package.sh makes gemlift_<version>-<revision>_<arch>.deb; its name,
# control fields, run-time dependencies and file list are those of Debian's
# games layout, lintian finds no error in it, and its desktop entry, AppStream
# file and manual page pass their validators. Installed by dpkg into a private
# root (extracted with dpkg -x where the check does not run as root), the
# program is started by /usr/games/gemlift under Xvfb with a fresh HOME, once by
# a player who cannot write the program's folder and once by root, who can:
# its window appears, a game is lost by leaving the field until no man is left,
# and the settings file is written to ~/.config/gemlift/TOVARIN.INI and nowhere
# under /usr; "No" to "Play again?" ends the program with status 0. --help
# names that one place. Removing the package then leaves nothing under /usr.
# The second package made with it, gemlift-hall, the hall of fame's server, is
# checked by check-hall-package.sh: its files, lintian, its manual page, its
# systemd unit and the server started as the unit starts it.
# Usage: check-package.sh SOURCE_DIR PACKAGE_BUILD_DIR VERSION
# Exit status 77 (skipped) where a tool of the check is missing.
set -euo pipefail
source_dir=$1
build=$2
version=$3
. "$(dirname "$0")/check-common.sh"
need_tools dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian desktop-file-validate appstreamcli man Xvfb xdotool
check_folder package game.log "the game"
xpid=""

# --- The package -------------------------------------------------------------
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
"$source_dir/tools/make-package.sh" "$build" "$work" >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make-package.sh failed"; }
arch=$(dpkg --print-architecture)
deb="$work/gemlift_${version}-1_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work")"
echo "ok: $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gemlift ] || fail "Package is $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
depends=$(field Depends)
for lib in libc6 libsdl2-2.0-0 libstdc++6; do
  [[ ", $depends" == *", $lib "* ]] || fail "Depends lacks $lib (found by dpkg-shlibdeps): $depends"
done
case "$depends" in
  *libgtest* | *libbenchmark* | *-dev*) fail "Depends names a package the game does not run with: $depends" ;;
esac
echo "ok: Depends: $depends"

# The file list: every file and link, and nothing else.
check_file_list "$deb" " from the games layout" <<'EOF'
/usr/games/gemlift
/usr/lib/games/gemlift/gemlift
/usr/lib/games/gemlift/asp.bmp
/usr/lib/games/gemlift/gemlift.bmp
/usr/share/games/gemlift/asp.bmp
/usr/share/games/gemlift/gemlift.bmp
/usr/share/applications/io.github.gemlift.Gemlift.desktop
/usr/share/metainfo/io.github.gemlift.Gemlift.metainfo.xml
/usr/share/man/man6/gemlift.6.gz
/usr/share/doc/gemlift/copyright
/usr/share/doc/gemlift/changelog.Debian.gz
/usr/share/doc/gemlift/README.md.gz
/usr/share/icons/hicolor/16x16/apps/gemlift.png
/usr/share/icons/hicolor/22x22/apps/gemlift.png
/usr/share/icons/hicolor/24x24/apps/gemlift.png
/usr/share/icons/hicolor/32x32/apps/gemlift.png
/usr/share/icons/hicolor/48x48/apps/gemlift.png
/usr/share/icons/hicolor/64x64/apps/gemlift.png
/usr/share/icons/hicolor/128x128/apps/gemlift.png
/usr/share/icons/hicolor/256x256/apps/gemlift.png
EOF
echo "ok: $(wc -l <"$work/files.txt") files in Debian's games layout"

# lintian: no error.
check_lintian "$deb"

# The hall's package, made with the game's.
set +e
bash "$source_dir/packaging/check-hall-package.sh" "$source_dir" "$work/gemlift-hall_${version}-1_${arch}.deb" \
  "$version" 2>&1 | sed 's/^/hall: /'
hstatus=${PIPESTATUS[0]}
set -e
[ "$hstatus" -ne 77 ] || { echo "SKIP: the hall's package check"; exit 77; }
[ "$hstatus" -eq 0 ] || fail "the hall's package (check-hall-package.sh, status $hstatus)"

# --- The files of the package --------------------------------------------------
root="$work/root"
installed=""
if [ "$(id -u)" -eq 0 ]; then
  # A dpkg database of its own: the package installed and removed as apt does,
  # without touching the machine's.
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
  : >"$root/var/lib/dpkg/status"
  dpkg_private=(dpkg --root="$root" --force-not-root --log=/dev/null)
  "${dpkg_private[@]}" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg could not install the package into a private root"; }
  installed=yes
else
  dpkg -x "$deb" "$root"
fi
chmod 755 "$root"
program="$root/usr/lib/games/gemlift/gemlift"
sections=$(readelf -S --wide "$program")
if grep -Eq '\.symtab|\.debug_' <<<"$sections"; then fail "the packaged program is not stripped"; fi
cmp -s "$root/usr/lib/games/gemlift/asp.bmp" "$root/usr/share/games/gemlift/asp.bmp" || fail "asp.bmp beside the program is not the picture in /usr/share/games"
desktop="$root/usr/share/applications/io.github.gemlift.Gemlift.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'Exec=/usr/games/gemlift' "$desktop" || fail "the desktop entry does not start /usr/games/gemlift: $(grep Exec "$desktop")"
grep -qx 'TryExec=/usr/games/gemlift' "$desktop" || fail "the desktop entry's TryExec is not /usr/games/gemlift"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/io.github.gemlift.Gemlift.metainfo.xml" ||
  fail "appstreamcli rejects the AppStream file"
man_errors=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/gemlift.6.gz" 2>&1 >/dev/null)
[ -z "$man_errors" ] || fail "man --warnings: $man_errors"
# The manual names the one place the package's program keeps its settings in.
manual=$(zcat "$root/usr/share/man/man6/gemlift.6.gz")
grep -q 'Nothing is ever written in the program' <<<"$manual" || fail "the manual page does not say that nothing is written beside the program"
grep -q "kept in the program's folder" <<<"$manual" && fail "the manual page names the program's folder as a place of the settings"
# Whole outputs, then their first line or a match: under pipefail a reader that
# stops early (head, grep -q) lets the writer die of SIGPIPE and fails the test.
changelog=$(zcat "$root/usr/share/doc/gemlift/changelog.Debian.gz")
[[ "${changelog%%$'\n'*}" == "gemlift (${version}-1) "* ]] ||
  fail "the changelog's first entry is not version ${version}-1"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/usr/share/doc/gemlift/copyright" ||
  fail "the copyright file is not in the machine-readable format"
echo "ok: the desktop entry, the AppStream file, the manual page and the copyright file"

# The packaged command answers without a display, and without one it ends.
got=$(env -i PATH=/usr/bin:/bin timeout 10 "$root/usr/games/gemlift" --version 2>&1) || fail "--version failed: $got"
[ "$got" = "gemlift $version" ] || fail "--version says '$got', not 'gemlift $version'"
set +e
env -i HOME="$work" PATH=/usr/bin:/bin timeout 10 "$root/usr/games/gemlift" >"$work/nodisplay.txt" 2>&1
status=$?
set -e
[ "$status" -eq 1 ] || fail "without a display the program ended with status $status, not 1: $(cat "$work/nodisplay.txt")"
echo "ok: --version says '$got'; without a display: status 1, $(head -n1 "$work/nodisplay.txt")"
# Every option the help lists is told in the manual page, as the manual writes
# a hyphen (\-).
help=$(env -i HOME="$work" PATH=/usr/bin:/bin timeout 10 "$root/usr/games/gemlift" --help 2>&1) ||
  fail "--help failed: $help"
manual_text=$(sed 's/\\-/-/g' <<<"$manual")
options=$(grep -oE '^  (-[a-z], )?--[a-z]+' <<<"$help" | grep -oE -- '-[-a-z]+' | sort -u)
[ -n "$options" ] || fail "the help lists no option: $help"
for option in $options; do
  grep -qF -- "$option" <<<"$manual_text" || fail "the manual page does not tell $option"
done
echo "ok: the manual page tells every option of the help:" $options

# --- The installed program under Xvfb -------------------------------------------
start_xvfb "$work/xvfb.log"
find "$root/usr" | sort >"$work/usr-before.txt"

# play HOME [COMMAND PREFIX...]: starts the packaged program with HOME, loses a
# game by leaving the field until no man is left, and checks that the settings
# file was written to HOME/.config/gemlift/TOVARIN.INI and nothing under /usr;
# then Escape to the table and No to "Play again?" end it with status 0.
play() {
  local home=$1 rounds=0 status
  shift
  # --help names the one place the settings go to.
  env -i HOME="$home" PATH=/usr/bin:/bin "$@" "$root/usr/games/gemlift" --help >"$work/help.txt" 2>&1 ||
    fail "--help failed: $(cat "$work/help.txt")"
  grep -qxF "  $home/.config/gemlift/TOVARIN.INI" "$work/help.txt" ||
    fail "--help does not name $home/.config/gemlift/TOVARIN.INI: $(cat "$work/help.txt")"
  grep -q "/usr/" "$work/help.txt" && fail "--help names a place under /usr: $(cat "$work/help.txt")"
  env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
    "$@" "$root/usr/games/gemlift" >"$work/game.log" 2>&1 &
  pid=$!
  # Up to 20 s: the machine may be busy building.
  wait_for_game_window "$pid" 200 || fail "$why"
  echo "ok: window $wid of the installed package"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.5

  # Into the field and down into the status bar, until the last man is gone and
  # the game, at its end, writes the high-score table. Each move is given time to
  # reach the game: moves still queued together count as the last one only, as
  # mouse moves do, and a trip the game never saw inside the field costs nothing.
  local ini="$home/.config/gemlift/TOVARIN.INI"
  while [ ! -f "$ini" ]; do
    rounds=$((rounds + 1))
    [ "$rounds" -le 60 ] || fail "no $ini after $((rounds - 1)) trips out of the field"
    kill -0 "$pid" 2>/dev/null || fail "the game ended during play"
    [ -e "$root/usr/lib/games/gemlift/TOVARIN.INI" ] && fail "the game wrote $root/usr/lib/games/gemlift/TOVARIN.INI"
    # The focus again at each trip: without it the game keeps contacts off, and
    # on a busy machine the first focus may have gone to the window before.
    xdotool windowfocus "$wid" 2>/dev/null || true
    # Into the sky (client row 30), where no jewel ever lies (their tops are at
    # row 100 or below): a jewel taken on the way would score, and a score in
    # the table asks for a name, which this loop never gives.
    xdotool mousemove --window "$wid" 200 50; sleep 0.3
    xdotool mousemove --window "$wid" 200 270; sleep 0.3
  done
  echo "ok: the game was lost after $rounds trips out of the field"
  grep -q '^Scores=' "$ini" || fail "TOVARIN.INI holds no Scores: $(cat "$ini")"

  # Escape closes the high-score table, which the game shows next, and N answers
  # No to "Play again?" after it. Each key does nothing in the other box, so the
  # pair is sent again until the program ends, whenever each box opens.
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool key Escape; sleep 0.3
    xdotool key n
    for _ in $(seq 5); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  kill -0 "$pid" 2>/dev/null && fail "the program still runs after Escape to the table and No to Play again?"
  set +e; wait "$pid"; status=$?; set -e
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after No to Play again?"
  find "$root/usr" | sort >"$work/usr-after.txt"
  diff -u "$work/usr-before.txt" "$work/usr-after.txt" >"$work/usr.diff" ||
    { cat "$work/usr.diff"; fail "the game wrote under /usr (+ found)"; }
  echo "ok: the settings go to $ini only, --help names it, No to Play again? ends with status 0"
}

# A player who cannot write the program's folder.
player="$work/home"
mkdir -p "$player"
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: setpriv is needed to run as a player"; exit 77; }
  chown 65534:65534 "$player"
  play "$player" setpriv --reuid=65534 --regid=65534 --clear-groups
  # Root, who can write the program's folder and still keeps nothing there.
  mkdir -p "$work/root-home"
  play "$work/root-home"
else
  chmod -R a-w "$root/usr"
  trap 'chmod -R u+w "$root" 2>/dev/null; cleanup' EXIT
  play "$player"
fi

# --- Removing the package ------------------------------------------------------
if [ -n "$installed" ]; then
  "${dpkg_private[@]}" -r gemlift >"$work/dpkg-remove.log" 2>&1 ||
    { cat "$work/dpkg-remove.log"; fail "dpkg could not remove the package"; }
  grep -q 'not empty so not removed' "$work/dpkg-remove.log" && { cat "$work/dpkg-remove.log"; fail "removing the package left a folder"; }
  left=$(if [ -d "$root/usr" ]; then find "$root/usr" -mindepth 1 -not -type d; fi)
  [ -z "$left" ] || fail "removing the package left files under /usr: $left"
  [ -e "$root/usr/lib/games" ] && fail "removing the package left $(find "$root/usr/lib/games")"
  echo "ok: removing the package leaves nothing under /usr"
fi
echo "passed"
