# The Debian packages of the build and of the tests (sourced by the run scripts);
# clang-format is for tools/check-format.sh.
# The hall of fame's server (hall/) needs an HTTP and a JSON library, SQLite and
# PostgreSQL's client library (libpq).
BUILD_PACKAGES="build-essential cmake pkg-config libsdl2-dev libpng-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev"
# What tools/make-package.sh needs beyond the build: CPack's Debian generator
# looks at each file with `file` to find the programs for dpkg-shlibdeps
# (dpkg-dev, with readelf, objcopy and strip from binutils, comes with
# build-essential).
PACKAGE_PACKAGES="file"
# procps: the hall's test counts its verifiers with ps; postgresql-15: the
# hall's test runs a PostgreSQL server of its own (initdb, pg_ctl).
TEST_PACKAGES="$PACKAGE_PACKAGES procps postgresql-15 libgtest-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick lintian appstream desktop-file-utils man-db strace clang-format"
# Only for running resources/fonts/make_faces.cpp by hand, which made the bitmap
# faces once; neither the build nor the tests need them.
FACE_CONVERTER_PACKAGES="fonts-liberation2 libfreetype-dev"
# The browser build (tools/build-web.sh) and its test in a real Chromium.
WEB_PACKAGES="emscripten chromium"
# Only for the fuzz targets (tests/fuzz/, docs/fuzzing.md): clang with libFuzzer.
# The test command builds them where these are installed and says so where not.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
