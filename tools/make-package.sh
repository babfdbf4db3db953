#!/usr/bin/env bash
# DESCRIPTION: Makes the Debian packages gemlift_<version>-<revision>_<arch>.deb,
# the game, and gemlift-hall_<version>-<revision>_<arch>.deb, the hall of fame's
# server with its verifier and systemd unit, in the source folder (or in
# OUT_DIR): a release build in BUILD_DIR (default
# build-package) in Debian's games layout, with Debian's hardening flags
# (dpkg-buildflags), stripped, its run-time dependencies found by
# dpkg-shlibdeps. Its program keeps the settings only in each player's folder
# (GEMLIFT_SETTINGS_IN_USER_FOLDER), so nothing is written under /usr.
# Install them with: sudo apt install ./gemlift_*.deb ./gemlift-hall_*.deb
# Usage: tools/make-package.sh [BUILD_DIR [OUT_DIR]]   (relative to the source folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
out=${2:-.}
. tools/packages.sh
# The build's packages and the packager's; build-essential brings dpkg-dev
# (dpkg-deb, dpkg-shlibdeps, dpkg-buildflags).
bash tools/deps.sh $BUILD_PACKAGES $PACKAGE_PACKAGES
# Debian's flags (fortified functions, stack protector, read-only relocations,
# immediate binding) without -g, whose debug information the package strips
# anyway; the release build's own -O2 -DNDEBUG come after them.
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DGEMLIFT_DEBIAN_PACKAGE=ON -DGEMLIFT_SETTINGS_IN_USER_FOLDER=ON \
        -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --build "$build" --target gemlift gemlift_icons gemlift_docs gemlift-hall gemlift_hall_docs -j"$jobs" >"$build/make-package.log" 2>&1 ||
  { tail -n 40 "$build/make-package.log"; echo "make-package: the build failed (log: $build/make-package.log)" >&2; exit 1; }
rm -f "$build"/package/gemlift_*.deb "$build"/package/gemlift-hall_*.deb
(cd "$build" && cpack -G DEB >>make-package.log 2>&1) ||
  { tail -n 40 "$build/make-package.log"; echo "make-package: cpack failed (log: $build/make-package.log)" >&2; exit 1; }
mkdir -p "$out"
for deb in "$build"/package/gemlift_*.deb "$build"/package/gemlift-hall_*.deb; do
  [ -f "$deb" ] || { echo "make-package: cpack made no $(basename "$deb")" >&2; exit 1; }
  cp "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done
