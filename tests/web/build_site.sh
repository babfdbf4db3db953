#!/usr/bin/env bash
# DESCRIPTION: The browser test's fixture: makes the site web_chromium tests
# from the sources as they are, with tools/build-web.sh (which builds only what
# changed, a few seconds when nothing did), so a change anywhere the site is made
# from is tested without a build by hand. Without Emscripten it cannot build: it
# then refuses a site older than its sources, naming both, and skips where there
# is no site at all (the browser test skips too).
# Usage: build_site.sh SOURCE_DIR
# Exit status 0 built, 1 failed or stale, 77 skipped (no Emscripten, no site).
set -euo pipefail
cd "$1"
site=build-web/site
# GEMLIFT_EMCMAKE: another name for emcmake (its test names none that exists).
if command -v "${GEMLIFT_EMCMAKE:-emcmake}" >/dev/null; then
  # run-tests.sh has checked the packages; a test installs nothing.
  GEMLIFT_PACKAGES_CHECKED=1 exec bash tools/build-web.sh
fi
if [ ! -f "$site/gemlift.wasm" ]; then
  echo "SKIPPED: no Emscripten (emcmake) to build the site, and no site in $site"
  exit 77
fi
# What the site is made of: the layer, the program, the resources and the page.
newest=$(find platform game scene highscor resources web cmake -type f -newer "$site/gemlift.wasm" \
  -printf '%T@ %p\n' | sort -rn | head -n 1 | cut -d' ' -f2-)
if [ -n "$newest" ]; then
  echo "FAIL: the site $site (built $(date -r "$site/gemlift.wasm" '+%F %T')) is older than its source" \
       "$newest (changed $(date -r "$newest" '+%F %T')), and there is no Emscripten to build it anew"
  exit 1
fi
echo "No Emscripten to build the site; $site is newer than its sources and is tested as it is."
