#!/usr/bin/env bash
# DESCRIPTION: The game needs no font file and no font library: the desktop
# program links none, and the replay driver, run with the system's font folder
# hidden (an empty folder mounted over /usr/share/fonts in a mount namespace of
# its own), paints the first scene, status bar text included, exactly as its
# golden picture. Skipped (77) where no mount namespace can be made.
# Usage: no_fonts.sh GAME REPLAY SOURCE_DIR
set -euo pipefail
game=$1 replay=$2 source=$3
fail() { echo "FAIL: $*"; exit 1; }

libs=$(readelf -d "$game" | awk '/NEEDED/ { print $NF }')
if grep -i -E 'freetype|fontconfig|harfbuzz' <<<"$libs"; then fail "the program links a font library"; fi
echo "ok: the program links no font library"

unshare -m true 2>/dev/null || { echo "skip: no mount namespace here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir"
# The script of the first scene's golden picture, then its screenshot.
{ cat "$source/tests/scripts/scene0.txt"; echo "screenshot $work/shot.png main"; } >"$work/script.txt"
unshare -m bash -c '
  set -e
  if [ -d /usr/share/fonts ]; then mount -t tmpfs none /usr/share/fonts; fi
  [ -z "$(ls -A /usr/share/fonts 2>/dev/null)" ] || { echo "FAIL: the font folder is not hidden"; exit 1; }
  "$1" --dir "$2/dir" --clock 1995 <"$2/script.txt" >"$2/out.txt" 2>"$2/err.txt"
' hidden "$replay" "$work" || { cat "$work/err.txt" 2>/dev/null; fail "the replay driver failed with the fonts hidden"; }
[ -s "$work/shot.png" ] || fail "no screenshot: $(cat "$work/err.txt")"
[ ! -s "$work/err.txt" ] || fail "the driver said: $(cat "$work/err.txt")"
diff=$(compare -metric AE "$work/shot.png" "$source/tests/golden/scene0.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "with the fonts hidden the first scene differs from its golden picture in $diff pixels"
echo "ok: with /usr/share/fonts hidden the first scene and its text are painted as the golden picture"
