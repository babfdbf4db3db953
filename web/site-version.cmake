# Writes the site's service worker with every other file of the site and its
# SHA-256, which the worker checks each file it keeps against, and the site's
# version: a digest of those files and of the worker itself, so a change to any
# file of the site is a new version (a cache of its own), and the same files
# always give the same one.
# Usage: cmake -DSITE_DIR=... -DTEMPLATE=.../service-worker.js -P site-version.cmake
get_filename_component(SITE_DIR ${SITE_DIR} ABSOLUTE)
file(GLOB files RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(REMOVE_ITEM files service-worker.js)
if(NOT files)
  message(FATAL_ERROR "There is no site in ${SITE_DIR}")
endif()
list(SORT files)
file(SHA256 ${TEMPLATE} digests)
string(PREPEND digests "service-worker.js ")
set(GEMLIFT_SITE_FILES "")
foreach(name IN LISTS files)
  if(name MATCHES "[ :]")
    message(FATAL_ERROR "The site's file \"${name}\" has a space or a colon in its name")
  endif()
  file(SHA256 ${SITE_DIR}/${name} digest)
  string(APPEND digests "\n${name} ${digest}")
  list(APPEND GEMLIFT_SITE_FILES "${name}:${digest}")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 GEMLIFT_SITE_VERSION)
list(JOIN GEMLIFT_SITE_FILES " " GEMLIFT_SITE_FILES)
configure_file(${TEMPLATE} ${SITE_DIR}/service-worker.js @ONLY)
