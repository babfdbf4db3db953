#!/usr/bin/env bash
# The browser test's fixture where it cannot build (no Emscripten): each row
# makes a small tree with or without a site, a source changed before or after
# it, and says what build_site.sh must answer.
# Usage: build_site_test.sh BUILD_SITE
set -euo pipefail
fixture=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# SITE SOURCE_CHANGED EXPECTED_STATUS EXPECTED_WORDS
# (SITE: none or the site's time; SOURCE_CHANGED: the changed source's time)
cases=$(
  cat <<'EOF_CASES'
none    2026-01-01 77 no site in build-web/site
2026-01-02 2026-01-01 0 newer than its sources
2026-01-01 2026-01-02 1 older than its source platform/backend/web/web_backend.cpp
EOF_CASES
)
failures=0
while read -r site changed expected words; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree"/{platform/backend/web,game,scene,highscor,resources,web,cmake}
  for f in game/game.cpp scene/scene.cpp highscor/highscor.cpp resources/gemlift.rc web/page.js cmake/sources.cmake; do
    touch -d 2025-12-01 "$tree/$f"
  done
  touch -d "$changed" "$tree/platform/backend/web/web_backend.cpp"
  if [ "$site" != none ]; then
    mkdir -p "$tree/build-web/site"
    touch -d "$site" "$tree/build-web/site/gemlift.wasm"
  fi
  status=0
  output=$(GEMLIFT_EMCMAKE=gemlift-no-such-emcmake bash "$fixture" "$tree" 2>&1) || status=$?
  if [ "$status" != "$expected" ] || [[ "$output" != *"$words"* ]]; then
    echo "FAIL: site $site, a source changed $changed: expected status $expected saying \"$words\"," \
         "got $status: $output"
    failures=$((failures + 1))
  fi
done <<<"$cases"
[ "$failures" -eq 0 ] && echo "ok: the fixture answers all $(wc -l <<<"$cases") cases as expected"
exit $((failures > 0))
