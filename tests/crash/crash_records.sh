#!/usr/bin/env bash
# DESCRIPTION: The crash test of the records. gemlift-records-writer ends a game
# (name box, table written, table shown) and is killed with SIGKILL by strace at
# the entry of a system call: once at every system call from its first lock of
# the settings folder on (so just after each rename and each fsync too), KILLS
# times just after the rename that replaces the file, and KILLS times at random
# calls of that stretch. After each kill the file must be the old one or the new
# one, and the next start of the program must find scores and names paired and
# leave no temporary file. Each kill starts from the same file in a folder of
# its own, and the kills run side by side on half the cores. Prints its figures;
# exits 1 on any fault, 77 where strace cannot trace.
# Usage: tests/crash/crash_records.sh WRITER [KILLS]   (KILLS: 300 unless given)
set -u
writer=$1
kills=${2:-300}
command -v strace >/dev/null 2>&1 || { echo "strace is missing: skipped"; exit 77; }
strace -o /dev/null true >/dev/null 2>&1 || { echo "strace cannot trace here: skipped"; exit 77; }

# A writer built with the sanitizers: LeakSanitizer cannot run under ptrace.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d /tmp/gemlift-crash.XXXXXX)
trap 'rm -rf "$work"' EXIT
dir=$work/game
ref=$work/reference
mkdir -p "$dir"
printf '[Gemlift]\nLevelWait=0\nScores=0,0,0,0,0,0,0,0,0,0\nNAMES=-,-,-,-,-,-,-,-,-,-\n' >"$dir/TOVARIN.INI"

# One end of a game traced: its system calls in order, each named as strace's
# injection counts them (name:N, the N-th call of that name), from the first
# flock (the lock of the settings folder) to the end.
mkdir -p "$ref" && cp "$dir/TOVARIN.INI" "$ref/"
strace -qq -o "$work/trace" "$writer" "$ref" 100 >/dev/null 2>&1 || { echo "the traced writer failed"; exit 1; }
mapfile -t points < <(awk '
    /^[a-z_0-9]+\(/ { name = substr($0, 1, index($0, "(") - 1); n[name]++
                      if (name == "flock") started = 1
                      if (started) print name ":" n[name] " " $0 }' "$work/trace")
[ ${#points[@]} -gt 0 ] || { echo "no lock in the trace of the writer"; exit 1; }
after_rename=""
# Just after the first rename (the write of the settings file has one).
for ((i = 0; i + 1 < ${#points[@]}; i++)); do
    case "${points[i]#* }" in rename*) after_rename=${points[i + 1]%% *}; break ;; esac
done
[ -n "$after_rename" ] || { echo "no rename in the trace of the writer"; exit 1; }

# Each kill is a round of its own, in a folder of its own that starts with the
# settings file above; the rounds run side by side. A round leaves
# its counts in one line and what it found in words beside it.
kill_at() { # ROUND name:N
    local round=$1 name=${2%%:*} when=${2#*:} status
    local game=$work/round-$round/game ref=$work/round-$round/reference points=$((round * 100 + 100))
    local killed=0 old=0 new=0 neither=0 mixed=0 left=0 stale=0 after
    mkdir -p "$game" "$ref"
    cp "$work/start" "$game/TOVARIN.INI"
    cp "$work/start" "$ref/TOVARIN.INI"
    # The same end of a game, not killed: the new file.
    "$writer" "$ref" "$points" >/dev/null 2>&1
    # In a subshell of its own, whose note of the kill goes nowhere.
    (strace -qq -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$when" \
        "$writer" "$game" "$points"; exit $?) >/dev/null 2>&1
    status=$?
    [ $status -eq 137 ] && killed=1
    if cmp -s "$game/TOVARIN.INI" "$work/start"; then
        old=1
    elif cmp -s "$game/TOVARIN.INI" "$ref/TOVARIN.INI"; then
        new=1
    else
        neither=1
        echo "killed at $2: the file is neither the old nor the new one:"
        cat "$game/TOVARIN.INI"
    fi
    left=$(ls -A "$game" | grep -cvx TOVARIN.INI)
    # The next start.
    if ! "$writer" "$game" --check >"$work/round-$round/check" 2>&1; then
        mixed=1
        echo "killed at $2: the next start finds a mixed table:"
        cat "$work/round-$round/check"
    fi
    after=$(ls -A "$game" | grep -vx TOVARIN.INI)
    if [ -n "$after" ]; then
        stale=$(echo "$after" | wc -l)
        echo "killed at $2: after the next start the folder still holds: $after"
    fi
    echo "$killed $old $new $neither $mixed $left $stale" >"$work/round-$round/counts"
}

cp "$dir/TOVARIN.INI" "$work/start"
plan=()
for p in "${points[@]}"; do plan+=("${p%% *}"); done
sweep=${#plan[@]}
for ((k = 0; k < kills; k++)); do plan+=("$after_rename"); done
for ((k = 0; k < kills; k++)); do plan+=("${points[RANDOM % ${#points[@]}]%% *}"); done
# Half the cores, niced: the tests beside it include games played in real
# time, which must not be starved.
at_once=$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))
renice -n 10 $$ >/dev/null 2>&1 || true
round=0
for at in "${plan[@]}"; do
    round=$((round + 1))
    while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n; done
    kill_at "$round" "$at" >"$work/round-$round.said" 2>&1 &
done
wait
for ((r = 1; r <= round; r++)); do cat "$work/round-$r.said"; done
read -r killed old new neither mixed left stale < <(
    awk 'NF == 7 { for (i = 1; i <= 7; i++) t[i] += $i }
         END { print t[1] + 0, t[2] + 0, t[3] + 0, t[4] + 0, t[5] + 0, t[6] + 0, t[7] + 0 }' \
        "$work"/round-*/counts)
rounds_counted=$(cat "$work"/round-*/counts 2>/dev/null | wc -l)
[ "$rounds_counted" -eq "$round" ] || echo "only $rounds_counted of $round rounds left their counts"

echo "kills: $round planned ($sweep at every system call of the write, $kills just after the rename ($after_rename), $kills at random), $killed killed"
echo "after the kill: the old file $old times, the new file $new times, neither $neither times"
echo "temporary files left by the kills: $left; left after the next start: $stale"
echo "mixed tables at the next start: $mixed"
[ "$rounds_counted" -eq "$round" ] && [ $neither -eq 0 ] && [ $mixed -eq 0 ] && [ $stale -eq 0 ] &&
    [ $((killed * 10)) -ge $((round * 9)) ]
