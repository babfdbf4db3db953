#!/usr/bin/env bash
# DESCRIPTION: Checks that the tree's C++ (every tracked .cpp and .h, or the
# files named) is formatted as .clang-format says: lists each file that is not,
# with how many of its lines would change, and fails if there is any. Needs
# clang-format 14 (Debian 12's, in tools/packages.sh), and refuses another.
# Usage: tools/check-format.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
# Another version formats some lines otherwise, and would report the tree's
# own formatting as wrong.
version=$(clang-format --version)
if [[ "$version" != *"clang-format version 14."* ]]; then
  echo "check-format: clang-format 14 is expected (Debian 12's), found: $version" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
formatted=$(mktemp)
trap 'rm -f "$formatted"' EXIT
bad=0
for f in "${files[@]}"; do
  clang-format --style=file "$f" >"$formatted" || { echo "check-format: clang-format failed on $f" >&2; exit 2; }
  if ! cmp -s "$formatted" "$f"; then
    changed=$(diff -U0 "$f" "$formatted" | grep -c '^-[^-]' || true)
    echo "$f: $changed line(s) not formatted"
    bad=$((bad + 1))
  fi
done
if [ "$bad" -gt 0 ]; then
  echo "check-format: $bad of ${#files[@]} file(s) need clang-format -i (see .clang-format)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} file(s) formatted"
