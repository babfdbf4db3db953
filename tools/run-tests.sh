#!/usr/bin/env bash
# DESCRIPTION: Builds everything and runs the tests: once as built for play (in
# build-tests/), once under AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-asan/). Each folder is this script's own and every option the run needs
# is set here, so a build/ configured for playing (tools/run-game.sh) or any
# cached option changes nothing. Warnings are errors here; a run that finds no
# test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
bash tools/deps.sh $BUILD_PACKAGES $TEST_PACKAGES $WEB_PACKAGES
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# The C++ is formatted as .clang-format says (clang-format 14 from Debian).
bash tools/check-format.sh
# The browser build and the browser test's own packages (puppeteer-core as the
# lock file pins it, driving the system's Chromium; it downloads no browser).
bash tools/build-web.sh
# npm comes with the machine's own node where that has one; Debian's npm is
# installed only where there is no npm command at all, since beside another
# node it would conflict with that node.
command -v npm >/dev/null || bash tools/deps.sh npm
# npm ci starts by removing node_modules, so the stamp it leaves last says that
# the packages there are complete and as the lock file pins them.
stamp=tests/web/node_modules/.installed-from-lock
if [ ! -f "$stamp" ] || [ tests/web/package-lock.json -nt "$stamp" ] || [ tests/web/package.json -nt "$stamp" ]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  touch "$stamp"
fi
options=(-DGEMLIFT_TESTS=ON -DGEMLIFT_FUZZ=OFF -DGEMLIFT_WERROR=ON)
cmake -S . -B build-tests "${options[@]}" -DGEMLIFT_BENCHMARKS=ON -DGEMLIFT_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tests -j"$jobs"
(cd build-tests && ctest --no-tests=error --output-on-failure -j"$jobs")
cmake -S . -B build-asan "${options[@]}" -DGEMLIFT_BENCHMARKS=OFF -DGEMLIFT_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --no-tests=error --output-on-failure -j"$jobs")
