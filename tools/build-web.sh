#!/usr/bin/env bash
# Builds Gemlift for the browser into build-web/: the resource compiler for this
# machine first (build-web/host), then the program with Emscripten
# (build-web/wasm). Leaves build-web/site/, a folder any static web host can
# serve as it is. With --test-hooks it builds instead the browser tests' site,
# build-web/test-site/ (from build-web/wasm-test): the same site whose program
# also takes the page's ?step and ?clock=N and tells the tests what they read;
# never put that one on a web site. GEMLIFT_PACKAGES_CHECKED=1 says the packages
# are known to be there (the browser test's fixture, which installs nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
wasm=build-web/wasm site=build-web/site hooks=OFF
case "${1:-}" in
  "") ;;
  --test-hooks) wasm=build-web/wasm-test site=build-web/test-site hooks=ON ;;
  *) echo "usage: tools/build-web.sh [--test-hooks]" >&2; exit 2 ;;
esac
. tools/packages.sh
[ "${GEMLIFT_PACKAGES_CHECKED:-}" = 1 ] || bash tools/deps.sh $BUILD_PACKAGES $WEB_PACKAGES
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Debian's Emscripten runs its JavaScript optimizer with the machine's node,
# which finds Debian's JavaScript libraries only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake -S . -B build-web/host -DCMAKE_BUILD_TYPE=Release -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
cmake --build build-web/host --target gemlift-rc -j"$jobs"
emcmake cmake -S web -B "$wasm" -DCMAKE_BUILD_TYPE=Release -DGEMLIFT_TEST_HOOKS="$hooks" \
  -DGEMLIFT_RC="$PWD/build-web/host/gemlift-rc" >/dev/null
cmake --build "$wasm" -j"$jobs"
echo "The site is in $site/ ($(du -sh "$site" | cut -f1))."
