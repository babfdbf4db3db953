/*
 * DESCRIPTION: Recordings of games: what a main calls to have the layer write
 * a game as it is played (gemlift --record), or play one back (gemlift --play
 * in a window at real speed, gemlift-replay headless as fast as it goes). The
 * layer records where input comes from the backend (user/recording.cpp), so
 * every backend records alike.
 *
 * A recording is a text file of lines. Its first line is "gemlift-recording 2"
 * (the format and its version; the first version's files are still read); then
 * the program's version, and in the order the layer met them: the calendar
 * clock each time the program read it, the settings file's text each time a
 * read found it other than the game had left it, the input of each moment the
 * layer took some (a `wait` from the moment before, then the events, the
 * desktop's exposes and refreshes of the windows among them), a `late` where
 * the timer fired late for a moment the desktop held the program, a `check` of
 * the pictures about once a second and before every event but a move, and
 * `end` when the program ended. The live game takes its input as read back
 * from the lines written, so replaying it gives the same game to the pixel; a
 * recording that cannot match, or that no player at a real mouse could have
 * made, says at which line.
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

/* Starts writing the game to path, a new file put in place of what path names
   (the user's own links followed; another user's link, or anything but a
   regular file, refused). False with why when the file cannot be made.
   version: the program's version, written beside. */
bool start_recording(const std::string &path, const std::string &version, std::string &why);
/* Writes what is left and the end: the program ended. False with why when any
   write of the recording failed (it is not whole); true when not recording. */
bool finish_recording(std::string &why);
/* The program did not end (a headless script ran out): finish_recording
   writes no end, so a replay says the recording was cut short there. */
void abandon_recording();

/* How a watched replay goes: paused, or at a speed (1, 2, 4, 8 times). */
struct Pace {
    bool paused = false;
    int speed = 1;
};

struct PlayOptions {
    /* Watching: the layer waits for each moment in real time, scaled by the
       pace, and hands the watcher's keys to onWatcherKey; otherwise the clock
       jumps from moment to moment (the headless run). */
    bool realTime = false;
    /* Watching: a key the watcher pressed (its virtual key), or 0 for the
       window's close button, while the replay waits; the watcher sets the pace
       or ends the replay (end_replay). Never reaches the game. */
    std::function<void(int key)> onWatcherKey;
    /* Watching: the main window's title as the desktop shows it, for a pace. */
    std::function<std::string(const std::string &title, const Pace &pace)> caption;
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

/* Opens a recording and makes the layer play it from the program's start: its
   clock, its settings in memory (nothing is written to the disk), its input.
   The file is read as the game goes, a line at a time: one that is not a
   regular file, or does not start as a recording, fails here; any later line
   fails where the replay reaches it. */
void load(const std::string &path, const PlayOptions &options);
/* True while a recording is being played. */
bool playing();

/* Watching: the pace now, a new one (the caption shows it), and the end of the
   replay by the watcher (Stopped, or insteadOfThrowing(nullptr)). */
Pace pace();
void set_pace(const Pace &pace);
[[noreturn]] void end_replay();

/* What the replay read: the calendar clock it started from (the random seed),
   the game time its moments reached, the version of the game that wrote it and
   the format's version. */
struct Summary {
    int64_t firstClock = 0;
    uint64_t gameUs = 0;
    std::string program;
    int format = 0;
};
Summary summary();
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
