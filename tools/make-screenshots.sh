#!/usr/bin/env bash
# DESCRIPTION: Writes the README's pictures into docs/images/: the seven scenes,
# the game's boxes over the game (story, instructions, hints, pause, get ready),
# the options, high-score, name and About boxes, each as the screen shows it
# (menu bar, play field, status bar and the box at its place) and scaled 2x, and
# the contact sheet of every picture in the resources. The game runs headless
# through gemlift-replay, reaching each scene with the scripts of tests/scripts/.
# Usage: tools/make-screenshots.sh [BUILD_DIR]   (default: build; needs ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
convert=convert
[ -x /usr/bin/convert ] && convert=/usr/bin/convert

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target gemlift-replay gemlift-rc -j"$(nproc)" >/dev/null
replay="$build/gemlift-replay"
out=docs/images
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

route() { grep -v '^#' "tests/scripts/scene$1.txt"; }
clock=$(sed -nE '/.*--clock ([0-9]+).*/{s//\1/p;q}' tests/scripts/scene0.txt)

# A table with room in it for the 1600 points of the name box's game.
table='[Gemlift]
Scores=900000,750000,520000,310000,250000,120000,8000,5000,1200,100
NAMES=Amber,Basil,Cora,Dmitri,Elsa,Farid,Greta,Hugo,Ines,Jonas
'

# shot NAME SETTINGS SCRIPT: plays SCRIPT in a fresh program directory holding
# SETTINGS (if any) and the About box's pictures, then takes the screen.
shot() {
    local name=$1 settings=$2 body=$3 dir
    dir=$(mktemp -d -p "$work")
    [ -n "$settings" ] && printf '%s' "$settings" >"$dir/TOVARIN.INI"
    cp "$build/asp.bmp" "$build/gemlift.bmp" "$dir/"
    printf '%s\nscreenshot %s screen\n' "$body" "$work/$name.png" |
        "$replay" --dir "$dir" --clock "$clock" >/dev/null
    "$convert" "$work/$name.png" -scale 200% "$out/$name.png"
    echo "$out/$name.png"
}

nopause='[Gemlift]
LevelWait=0
'
for scene in 0 1 2 3 4 5 6; do
    shot "scene$scene" "$nopause" "$(route "$scene")"
done

shot story "$nopause" "$(route 0)
command 210"
shot instructions "$nopause" "$(route 1)
command 220"
shot hints "$nopause" "$(route 2)
command 230"
shot pause "$nopause" "$(route 4)
command 120"
shot get-ready '[Gemlift]
LevelWait=1
' ""
shot options "$nopause" "$(route 3)
command 130"
shot high-scores "$table" "$(route 5)
command 140"
# The last man lost after the jewels of levels 0 and 1: the name box.
lose=""
for i in 1 2 3 4 5 6 7 8 9; do lose="$lose
move 200 $((20 + i))
move 250 245"; done
shot new-high-score "$table" "$(route 1)$lose
move 260 250
type Alice"
shot about "$nopause" "$(route 6)
command 240"

"$build/gemlift-rc" resources/gemlift.rc --contact-sheet "$out/contact-sheet.png"
echo "$out/contact-sheet.png"
