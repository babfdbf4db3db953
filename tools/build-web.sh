#!/usr/bin/env bash
# Builds Gemlift for the browser into build-web/: the resource compiler for this
# machine first (build-web/host), then the program with Emscripten, the
# project's own CMakeLists.txt configured with Emscripten's toolchain file
# (build-web/wasm). Leaves build-web/site/, a folder any static web host can
# serve as it is. With --test-hooks it builds instead the browser tests' site,
# build-web/test-site/ (from build-web/wasm-test): the same site whose program
# also takes the page's ?step and ?clock=N and tells the tests what they read;
# never put that one on a web site. --out DIR puts all of it in DIR instead of
# build-web/ (the browser test's fixture builds inside its own build folder).
# GEMLIFT_PACKAGES_CHECKED=1 says the packages are known to be there (the
# browser test's fixture, which installs nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: tools/build-web.sh [--test-hooks] [--out DIR]" >&2; exit 2; }
out=build-web hooks=OFF
while [ $# -gt 0 ]; do
  case $1 in
    --test-hooks) hooks=ON ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift ;;
    *) usage ;;
  esac
  shift
done
if [ "$hooks" = ON ]; then
  wasm=$out/wasm-test site=$out/test-site
else
  wasm=$out/wasm site=$out/site
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
wasm=$out/${wasm##*/} site=$out/${site##*/}
. tools/packages.sh
[ "${GEMLIFT_PACKAGES_CHECKED:-}" = 1 ] || bash tools/deps.sh $BUILD_PACKAGES $WEB_PACKAGES
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Debian's Emscripten runs its JavaScript optimizer with the machine's node,
# which finds Debian's JavaScript libraries only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake -S . -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
cmake --build "$out/host" --target gemlift-rc -j"$jobs"
# A build folder configured from another source (web/ was a CMake project of
# its own once) is configured afresh: CMake refuses to reuse it.
if [ -f "$wasm/CMakeCache.txt" ] &&
  ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$wasm/CMakeCache.txt"; then
  rm -rf "$wasm/CMakeCache.txt" "$wasm/CMakeFiles"
fi
emcmake cmake -S . -B "$wasm" -DCMAKE_BUILD_TYPE=Release -DGEMLIFT_BACKEND=web -DGEMLIFT_TEST_HOOKS="$hooks" \
  -DGEMLIFT_RC="$out/host/gemlift-rc" -DGEMLIFT_SITE_DIR="$site" >/dev/null
cmake --build "$wasm" -j"$jobs"
echo "The site is in $site/ ($(du -sh "$site" | cut -f1))."
