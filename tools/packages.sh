# The Debian packages of the build and of the tests (sourced by the run scripts).
BUILD_PACKAGES="build-essential cmake pkg-config libsdl2-dev libfreetype-dev libpng-dev fonts-liberation fonts-dejavu-core"
TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick"
