/*
 * DESCRIPTION: Recordings of games: what a main calls to have the layer write
 * a game as it is played (gemlift --record), or play one back (gemlift --play
 * in a window at real speed, gemlift-replay headless as fast as it goes). The
 * layer records where input comes from the backend (user/recording.cpp), so
 * every backend records alike.
 *
 * A recording is a text file of lines. Its first line is "gemlift-recording 1"
 * (the format and its version); then the program's version, and in the order
 * the layer met them: the calendar clock each time the program read it, the
 * settings file's text each time a read found it other than the game had left
 * it, the input of each moment the layer took some (a `wait` from the moment
 * before, then the events), a `late` where the timer fired late for a moment
 * the desktop held the program, a `check` of the pictures about once a second,
 * and `end` when the program ended. Replaying it gives the same game to the
 * pixel; a recording that cannot match says at which line.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat::recording {

/* A recording that cannot be played on: its line (0: the file as a whole) and
   why. Thrown out of the program's message loop, or answered by load. */
struct Failed {
    int line = 0;
    std::string why;
};

/* The watcher ended the replay (Esc, or the window's close button). */
struct Stopped {};

/* Starts writing the game to path (created or replaced). False with why when
   the file cannot be made. version: the program's version, written beside. */
bool start_recording(const std::string &path, const std::string &version, std::string &why);
/* Writes what is left and the end: the program ended. Nothing when not recording. */
void finish_recording();

struct PlayOptions {
    /* Watching: the layer waits for each moment in real time, scaled by the
       speed, and takes the watcher's Space, Right, Left and Esc; otherwise the
       clock jumps from moment to moment (the headless run). */
    bool realTime = false;
    std::string version; /* this program's: a recording of another is said to be so */
    /* Called at every moment the layer waits for the recording (tests, the
       driver's verdict). */
    std::function<void()> onIdle;
    /* For a build that catches no exceptions (the browser's): called instead
       of throwing Failed (failed given) or Stopped (nullptr), from wherever the
       replay stopped, even inside the program's message loop. It must not
       return (the browser's sleeps for good once the page was told). */
    std::function<void(const Failed *failed)> insteadOfThrowing;
};

/* Reads a whole recording and makes the layer play it from the program's start:
   its clock, its settings in memory (nothing is written to the disk), its input.
   A file that cannot be read, or a line that means nothing, fails here. */
void load(const std::string &path, const PlayOptions &options);
/* True while a recording is being played. */
bool playing();
/* The calendar clock the recording starts from (the random seed's). */
int64_t first_clock();
/* The settings file's text as the replay left it, and whether it was written. */
std::string settings_text(bool &written);
/* The program ended: fails when the recording went on past this point, or
   stopped before it (cut short). Stops playing. */
void finish_playing();
/* Stops playing without checking (after a failure). */
void stop_playing();
/* After a replay stopped inside the program: its timers stop and its windows
   take no input, so a message box can be shown over what it left. */
void halt_program();

/* What a main tells the watcher when a replay fails: the file's name and line. */
std::string describe(const std::string &path, const Failed &failed);

} // namespace plat::recording
