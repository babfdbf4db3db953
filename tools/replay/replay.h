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
       windows' picture (platform/testing/checks.h); the first that fails ends the run. */
    bool checkPictures = false;
    /* Record the game to this file as the desktop would (commands chosen from
       the menu by keys, so that the recording holds them); empty: none. */
    std::string record;
    std::string version; /* this program's, for the recording */
};

/* A recording (platform/recording.h) to run. */
struct RecordingOptions {
    std::string dir;           /* the program's directory */
    bool keepSettings = false; /* --dir given: the settings the game wrote end in dir's settings file */
    bool verify = false;       /* print the verdict line (verdict.h) */
    std::string lastPicture;   /* write the main window's last picture here (PNG) */
    std::string version;       /* this program's */
};

/* A JSON string of the layer's Windows-1252 text, in UTF-8. */
std::string json_text(const std::string &cp1252);

/* True when the file's first line says it is a recording. */
bool is_recording(const std::string &path);

/* Runs the recording: 0 when it played to its end and matched, 1 when the last
   picture cannot be written, 2 when it cannot be read, does not match or was
   cut short (with a message naming the line). */
int run_recording(const std::string &path, std::ostream &out, std::ostream &err, const RecordingOptions &options);

/* Runs the program under the script. Returns the driver's exit status: 0 when the
   program or the script ended, 1 for a line it could not carry out (a picture
   that cannot be written), 2 for a line it cannot read, 3 when a picture check
   failed (its message on err). */
int run(std::istream &script, std::ostream &out, std::ostream &err, const Options &options);

} // namespace replay
