#!/usr/bin/env bash
# Builds Gemlift for the browser into build-web/: the resource compiler for this
# machine first (build-web/host), then the program with Emscripten
# (build-web/wasm). Leaves build-web/site/, a folder any static web host can
# serve as it is. GEMLIFT_PACKAGES_CHECKED=1 says the packages are known to be
# there (the browser test's fixture, which installs nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
[ "${GEMLIFT_PACKAGES_CHECKED:-}" = 1 ] || bash tools/deps.sh $BUILD_PACKAGES $WEB_PACKAGES
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Debian's Emscripten runs its JavaScript optimizer with the machine's node,
# which finds Debian's JavaScript libraries only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake -S . -B build-web/host -DCMAKE_BUILD_TYPE=Release -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF >/dev/null
cmake --build build-web/host --target gemlift-rc -j"$jobs"
emcmake cmake -S web -B build-web/wasm -DCMAKE_BUILD_TYPE=Release \
  -DGEMLIFT_RC="$PWD/build-web/host/gemlift-rc" >/dev/null
cmake --build build-web/wasm -j"$jobs"
echo "The site is in build-web/site/ ($(du -sh build-web/site | cut -f1))."
