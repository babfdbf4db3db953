#!/usr/bin/env bash
# DESCRIPTION: Builds everything and runs the tests: once as built for play (in
# build-tests/), once under AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-asan/). Each folder is this script's own and every option the run needs
# is set here, so a build/ configured for playing (tools/run-game.sh) or any
# cached option changes nothing. The plain tests include the browser build's
# test, whose fixture builds the site first (build-web/). Then the fuzz targets
# are built where clang is (build-fuzz/), and the format is checked last. Warnings
# are errors here; a run that finds no test fails; the end says what passed.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
bash tools/deps.sh $BUILD_PACKAGES $TEST_PACKAGES $WEB_PACKAGES
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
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
# Each part's result is kept and all are told at the end: a failing test does
# not hide the others' results, nor one unformatted line the tests'. A build
# that fails stops the run (there is nothing to test).
results=()
failed=0
note() {
  local what=$1
  shift
  if "$@"; then results+=("ok    $what"); else results+=("FAIL  $what"); failed=1; fi
}
# The browser build is made by the plain tests' fixture web_site, incrementally,
# just before web_chromium tests it.
options=(-DGEMLIFT_TESTS=ON -DGEMLIFT_FUZZ=OFF -DGEMLIFT_WERROR=ON)
cmake -S . -B build-tests "${options[@]}" -DGEMLIFT_BENCHMARKS=ON -DGEMLIFT_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tests -j"$jobs"
note "the tests (build-tests/)" bash -c "cd build-tests && ctest --no-tests=error --output-on-failure -j$jobs"
cmake -S . -B build-asan "${options[@]}" -DGEMLIFT_BENCHMARKS=OFF -DGEMLIFT_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
note "the tests under the sanitizers (build-asan/)" bash -c "cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --no-tests=error --output-on-failure -j$jobs"
# The fuzz targets are built, not run (docs/fuzzing.md runs them), so that they
# cannot stop compiling unnoticed: where clang with libFuzzer is installed
# ($FUZZ_PACKAGES), which the game and its tests do not need.
fuzz_probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if command -v clang++ >/dev/null && echo "$fuzz_probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  build_fuzz() {
    cmake -S . -B build-fuzz -DGEMLIFT_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF -DGEMLIFT_WERROR=ON >/dev/null &&
      cmake --build build-fuzz --target fuzz_targets -j"$jobs"
  }
  note "the fuzz targets build (build-fuzz/)" build_fuzz
else
  results+=("skip  the fuzz targets: no clang with libFuzzer (bash tools/deps.sh $FUZZ_PACKAGES)")
fi
# The C++ is formatted as .clang-format says (clang-format 14 from Debian).
note "the format (tools/check-format.sh)" bash tools/check-format.sh
echo
echo "run-tests:"
printf '  %s\n' "${results[@]}"
exit "$failed"
