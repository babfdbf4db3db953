# Makes the browser tests' site of a site just copied: its replay page takes
# the shorter bound the tests ask for (?replay-wait=SECONDS), which the shipped
# site never reads. Run before site-version.cmake, so the worker keeps it.
# Usage: cmake -DSITE_DIR=... -P test-site.cmake
set(page ${SITE_DIR}/replay.js)
file(READ ${page} text)
set(shipped "const kTestSite = false;")
string(FIND "${text}" "${shipped}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${page} has no \"${shipped}\" to make the test site's")
endif()
string(REPLACE "${shipped}" "const kTestSite = true;" text "${text}")
file(WRITE ${page} "${text}")
