#!/usr/bin/env bash
# DESCRIPTION: The browser test's fixture: makes the two sites web_chromium
# tests from the sources as they are, with tools/build-web.sh (which builds only
# what changed, a few seconds when nothing did) into SITES_DIR, a folder of the
# test's own build folder: SITES_DIR/test-site, the one it plays (--test-hooks:
# its program takes ?step and ?clock=N and tells the test what it reads), and
# SITES_DIR/site, the one shipped, which it checks has none of that. A change anywhere the sites are made from is so tested without a
# build by hand. Without Emscripten it cannot build: it then refuses a site
# older than its sources, naming both, and skips where a site is missing (the
# browser test skips too).
# Usage: build_site.sh SOURCE_DIR SITES_DIR (SITES_DIR may be relative to SOURCE_DIR)
# Exit status 0 built, 1 failed or stale, 77 skipped (no Emscripten, no site).
set -euo pipefail
cd "$1"
sites=${2:?usage: build_site.sh SOURCE_DIR SITES_DIR}
# GEMLIFT_EMCMAKE: another name for emcmake (its test names none that exists).
if command -v "${GEMLIFT_EMCMAKE:-emcmake}" >/dev/null; then
  # run-tests.sh has checked the packages; a test installs nothing.
  export GEMLIFT_PACKAGES_CHECKED=1
  bash tools/build-web.sh --test-hooks --out "$sites"
  exec bash tools/build-web.sh --out "$sites"
fi
for site in "$sites/test-site" "$sites/site"; do
  if [ ! -f "$site/gemlift.wasm" ]; then
    echo "SKIPPED: no Emscripten (emcmake) to build the sites, and no site in $site"
    exit 77
  fi
done
for site in "$sites/test-site" "$sites/site"; do
  # What the site is made of: the layer, the program, the resources and the page.
  newest=$(find platform game scene highscor resources web cmake -type f -newer "$site/gemlift.wasm" \
    -printf '%T@ %p\n' | sort -rn | head -n 1 | cut -d' ' -f2-)
  if [ -n "$newest" ]; then
    echo "FAIL: the site $site (built $(date -r "$site/gemlift.wasm" '+%F %T')) is older than its source" \
         "$newest (changed $(date -r "$newest" '+%F %T')), and there is no Emscripten to build it anew"
    exit 1
  fi
done
echo "No Emscripten to build the sites; $sites/test-site and $sites/site are newer than their sources" \
     "and are tested as they are."
