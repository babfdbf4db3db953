# Writes the site's service worker with the names of every other file of the
# site, which it keeps, and the site's version: a digest of those files, so any
# change to the site is a new version, and the same files always give the same
# one.
# Usage: cmake -DSITE_DIR=... -DTEMPLATE=.../service-worker.js -P site-version.cmake
file(GLOB files RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(REMOVE_ITEM files service-worker.js)
list(SORT files)
set(digests "")
foreach(name IN LISTS files)
  file(SHA256 ${SITE_DIR}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 GEMLIFT_SITE_VERSION)
list(JOIN files " " GEMLIFT_SITE_FILES)
configure_file(${TEMPLATE} ${SITE_DIR}/service-worker.js @ONLY)
