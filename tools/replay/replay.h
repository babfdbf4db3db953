/*
 * DESCRIPTION: The replay driver: runs the real program (its WinMain) on the
 * headless backend and plays the user and the clock from a script, one line each
 * time the program waits with nothing due. Used by gemlift-replay and the tests.
 */
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace replay {

struct Options {
    std::string dir;   /* the program's directory: its module path is dir/gemlift */
    int64_t clock = 0; /* calendar seconds at start (the random seed) */
    /* After every line that gave the program something to do: each box on the
       screen is its state's picture, and what the backend was shown is the
       windows' picture (platform/checks.h); the first that fails ends the run. */
    bool checkPictures = false;
};

/* Runs the program under the script. Returns the driver's exit status: 0 when the
   program or the script ended, 1 for a line it could not carry out (a picture
   that cannot be written), 2 for a line it cannot read, 3 when a picture check
   failed (its message on err). */
int run(std::istream &script, std::ostream &out, std::ostream &err, const Options &options);

} // namespace replay
