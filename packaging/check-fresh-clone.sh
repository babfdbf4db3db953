#!/usr/bin/env bash
# DESCRIPTION: The README's build and install commands on a fresh copy of the
# source tree (its tracked and new files, no build folder), with CMake's search
# for GoogleTest and Google Benchmark switched off as on a machine set up only
# by tools/run-game.sh: the plain build configures and builds without them, as
# a Release build, and `cmake --install build --prefix ~/.local --strip` gives
# a stripped program, its launcher and the desktop entry naming it.
# Usage: check-fresh-clone.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
. "$(dirname "$0")/check-common.sh"
check_folder fresh-clone

# The commands as the README gives them.
configure='cmake -S . -B build'
build='cmake --build build'
install='cmake --install build --prefix ~/.local --strip'
for command in "$configure" "$build" "$install"; do
  grep -qF -- "$command" "$source_dir/README.md" || fail "the README no longer says: $command"
done

clone="$work/gemlift"
mkdir -p "$clone"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
     tar --null -T - -cf -) | tar -C "$clone" -xf -
else
  tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$clone" -xf -
fi
[ -f "$clone/CMakeLists.txt" ] || fail "the copy of the source tree has no CMakeLists.txt"

home="$work/home"
mkdir -p "$home"
export HOME="$home"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
cd "$clone"
$configure -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "$configure failed without GoogleTest and Google Benchmark"; }
cache=build/CMakeCache.txt
for option in GEMLIFT_TESTS GEMLIFT_BENCHMARKS; do
  grep -qx "$option:BOOL=OFF" "$cache" || fail "a plain configure has $(grep "^$option:" "$cache")"
done
echo "ok: $configure needs neither GoogleTest nor Google Benchmark"

eval "$build" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "$build failed"; }
grep -E '(warning|error):' "$work/build.log" && fail "the plain build has warnings"
echo "ok: $build, no warning"

eval "$install" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "$install failed"; }
grep -q 'Install configuration: "Release"' "$work/install.log" || fail "not a Release install: $(head -n1 "$work/install.log")"
program="$home/.local/lib/gemlift/gemlift"
[ -x "$program" ] || fail "no program at $program"
[ -x "$home/.local/bin/gemlift" ] || fail "no command ~/.local/bin/gemlift"
# The whole listing, then a match: with `readelf | grep -q` under pipefail,
# readelf dying of SIGPIPE would hide the very match looked for.
sections=$(readelf -S --wide "$program")
if grep -Eq '\.symtab|\.debug_' <<<"$sections"; then fail "the installed program is not stripped"; fi
grep -qx "Exec=$home/.local/bin/gemlift" "$home/.local/share/applications/io.github.gemlift.Gemlift.desktop" ||
  fail "the desktop entry does not name ~/.local/bin/gemlift by its path"
echo "ok: $install: a stripped program of $(stat -c %s "$program") bytes and its desktop entry"
echo "passed"
