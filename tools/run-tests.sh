#!/usr/bin/env bash
# DESCRIPTION: Builds everything and runs the tests: once as built for play (in
# build-tests/), once under AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-asan/). Each folder is this script's own and every option the run needs
# is set here, so a build/ configured for playing (tools/run-game.sh) or any
# cached option changes nothing. Warnings are errors here; a run that finds no
# test fails.
#
# It fails fast: the plain build's quick tests (every test but those labelled
# slow: the Xvfb games, the browser, the release builds) run first, and a
# failure there ends the run at once, naming the failing tests. Meanwhile the
# format is checked and the sanitizer build is made; then the plain slow tests
# run beside it, and once it is made the sanitizer build's quick tests and the
# fuzz targets' build (where clang is, build-fuzz/); the sanitizer build's slow
# tests follow the plain ones. The first part to fail ends the run, with its
# output and the failing tests named. The browser test's fixture builds its sites
# inside the build folder (build-tests/web/). The end says what passed.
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

# The parts that run in the background each get a process group of their own
# (job control), so that a failure elsewhere can end each with all it started.
set -m
logs=$(mktemp -d)
declare -A part_pid=() part_what=()
results=()
stop_parts() {
  local name
  for name in "${!part_pid[@]}"; do kill -TERM -- "-${part_pid[$name]}" 2>/dev/null || true; done
  for name in "${!part_pid[@]}"; do wait "${part_pid[$name]}" 2>/dev/null || true; done
  part_pid=()
}
trap 'stop_parts; rm -rf "$logs"' EXIT
# start NAME WHAT COMMAND...: runs COMMAND in the background, its output in a log.
start() {
  local name=$1 what=$2
  shift 2
  "$@" >"$logs/$name" 2>&1 &
  part_pid[$name]=$!
  part_what[$name]=$what
  echo "run-tests: started  $what"
}
# The tests that failed in a build folder's last ctest run, by name.
failed_tests() {
  local list=$1/Testing/Temporary/LastTestsFailed.log
  [ -f "$list" ] && cut -d: -f2- "$list" | sed 's/  #.*//' | paste -sd' ' - || echo "(none recorded: see above)"
}
# ctest_in DIR ARGS...: the tests of a build folder, its failures listed
# afresh; niceness=N before it runs them niced.
ctest_in() {
  local dir=$1
  shift
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  (cd "$dir" && nice -n "${niceness:-0}" ctest --no-tests=error --output-on-failure -j"$jobs" "$@")
}
# fail WHAT DETAIL: ends the run, the other parts with it.
fail() {
  stop_parts
  echo
  echo "run-tests: FAIL  $1"
  [ -z "${2:-}" ] || echo "  $2"
  [ ${#results[@]} -eq 0 ] || printf '  %s\n' "${results[@]}"
  exit 1
}
# wait_any: waits until some part ends; on failure shows its output and ends
# the run.
wait_any() {
  local pid="" status=0 name
  wait -n -p pid "${part_pid[@]}" || status=$?
  for name in "${!part_pid[@]}"; do [ "${part_pid[$name]}" = "$pid" ] && break; done
  unset "part_pid[$name]"
  if [ "$status" -ne 0 ]; then
    echo "--- ${part_what[$name]}: its output"
    cat "$logs/$name"
    local detail=""
    case $name in
      plain-slow) detail="failing: $(failed_tests build-tests)" ;;
      asan-tests | asan-slow) detail="failing: $(failed_tests build-asan)" ;;
    esac
    fail "${part_what[$name]}" "$detail"
  fi
  echo "run-tests: ok  ${part_what[$name]}"
  results+=("ok    ${part_what[$name]}")
}

# The C++ is formatted as .clang-format says (clang-format 14 from Debian).
start format "the format (tools/check-format.sh)" bash tools/check-format.sh

options=(-DGEMLIFT_TESTS=ON -DGEMLIFT_FUZZ=OFF -DGEMLIFT_WERROR=ON)
cmake -S . -B build-tests "${options[@]}" -DGEMLIFT_BENCHMARKS=ON -DGEMLIFT_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tests -j"$jobs" || fail "the build (build-tests/)"

# The sanitizer build, niced so that it takes only what the quick tests leave.
build_asan() {
  cmake -S . -B build-asan "${options[@]}" -DGEMLIFT_BENCHMARKS=OFF -DGEMLIFT_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
    nice -n 10 cmake --build build-asan -j"$jobs"
}
start asan-build "the sanitizer build (build-asan/)" build_asan

ctest_in build-tests -LE slow || fail "the quick tests (build-tests/)" "failing: $(failed_tests build-tests)"
results+=("ok    the quick tests (build-tests/)")

start plain-slow "the slow tests (build-tests/)" ctest_in build-tests -L slow
# The fuzz targets are built, not run (docs/fuzzing.md runs them), so that they
# cannot stop compiling unnoticed: where clang with libFuzzer is installed
# ($FUZZ_PACKAGES), which the game and its tests do not need.
fuzz_probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
fuzz=0
if command -v clang++ >/dev/null && echo "$fuzz_probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  fuzz=1
else
  results+=("skip  the fuzz targets: no clang with libFuzzer (bash tools/deps.sh $FUZZ_PACKAGES)")
fi
build_fuzz() {
  cmake -S . -B build-fuzz -DGEMLIFT_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DGEMLIFT_TESTS=OFF -DGEMLIFT_BENCHMARKS=OFF -DGEMLIFT_WERROR=ON >/dev/null &&
    nice -n 10 cmake --build build-fuzz --target fuzz_targets -j"$jobs"
}
# The sanitizer build's tests are niced as its build is: beside them the plain
# slow tests (games under Xvfb that play in real time, the release builds)
# were starved up to ten times their time and past their bounds, since every
# page fault of a sanitizer's program is dear on a virtual machine.
asan_tests() { niceness=10 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest_in build-asan "$@"; }
# Once the sanitizer build is made, its quick tests run, and the fuzz targets
# are built beside them (one compiler's build at a time beside the slow tests).
# Its slow tests wait for the plain ones, so that two sets of Xvfb, release and
# browser tests never share the cores (each is slowed four times beside them).
while [ ${#part_pid[@]} -gt 0 ]; do
  wait_any
  if [ -z "${part_pid[asan-build]:-}" ] && [ -z "${part_what[asan-tests]:-}" ]; then
    start asan-tests "the quick tests under the sanitizers (build-asan/)" asan_tests -LE slow
    [ "$fuzz" -eq 0 ] || start fuzz "the fuzz targets build (build-fuzz/)" build_fuzz
  fi
  if [ -n "${part_what[asan-tests]:-}" ] && [ -z "${part_pid[asan-tests]:-}" ] && [ -z "${part_pid[plain-slow]:-}" ] &&
    [ -z "${part_what[asan-slow]:-}" ]; then
    start asan-slow "the slow tests under the sanitizers (build-asan/)" asan_tests -L slow
  fi
done
echo
echo "run-tests: all passed"
printf '  %s\n' "${results[@]}"
