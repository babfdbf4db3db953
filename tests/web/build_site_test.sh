#!/usr/bin/env bash
# The browser test's fixture where it cannot build (no Emscripten): each row
# makes a small tree with or without each of the two sites (the test site and
# the shipped one), a source changed before or after them, and says what
# build_site.sh must answer.
# Usage: build_site_test.sh BUILD_SITE
set -euo pipefail
fixture=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# TEST_SITE SITE SOURCE_CHANGED EXPECTED_STATUS EXPECTED_OUTPUT
# (TEST_SITE, SITE: none or the time build-web/test-site, build-web/site was
# built; SOURCE_CHANGED: the changed source's time; EXPECTED_OUTPUT: a pattern)
cases=$(
  cat <<'EOF_CASES'
none       none       2026-01-01 77 *no site in build-web/test-site*
none       2026-01-02 2026-01-01 77 *no site in build-web/test-site*
2026-01-02 none       2026-01-01 77 *no site in build-web/site*
2026-01-02 2026-01-02 2026-01-01 0  *newer than their sources*
2026-01-01 2026-01-02 2026-01-02 1  *the site build-web/test-site (*older than its source platform/backend/web/web_backend.cpp*
2026-01-03 2026-01-01 2026-01-02 1  *the site build-web/site (*older than its source platform/backend/web/web_backend.cpp*
EOF_CASES
)
failures=0
while read -r testSite site changed expected pattern; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree"/{platform/backend/web,game,scene,highscor,resources,web,cmake}
  for f in game/game.cpp scene/scene.cpp highscor/highscor.cpp resources/gemlift.rc web/page.js cmake/sources.cmake; do
    touch -d 2025-12-01 "$tree/$f"
  done
  touch -d "$changed" "$tree/platform/backend/web/web_backend.cpp"
  for built in "test-site $testSite" "site $site"; do
    read -r name when <<<"$built"
    [ "$when" = none ] && continue
    mkdir -p "$tree/build-web/$name"
    touch -d "$when" "$tree/build-web/$name/gemlift.wasm"
  done
  status=0
  output=$(GEMLIFT_EMCMAKE=gemlift-no-such-emcmake bash "$fixture" "$tree" build-web 2>&1) || status=$?
  # shellcheck disable=SC2053 # the expected output is a pattern
  if [ "$status" != "$expected" ] || [[ "$output" != $pattern ]]; then
    echo "FAIL: test site $testSite, site $site, a source changed $changed: expected status $expected" \
         "saying \"$pattern\", got $status: $output"
    failures=$((failures + 1))
  fi
done <<<"$cases"
[ "$failures" -eq 0 ] && echo "ok: the fixture answers all $(wc -l <<<"$cases") cases as expected"
exit $((failures > 0))
