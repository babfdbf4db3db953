/*
 * DESCRIPTION: The layer's side of recordings (platform/recording.h): what the
 * message queue, the windows, the clock and the settings file tell the
 * recorder, and ask the player instead of the backend and the disk while a
 * recording plays. The recorder is user/recording_writer.cpp, the player
 * user/recording_player.cpp.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/internal/backend.h"

namespace plat::recording {

bool recording();
/* playing() is in platform/recording.h. */

/* ---- Recording: what the layer took, as it took it ---------------------- */

/* The input of one moment of the layer's clock. The events are written, then
   read back from the lines written, and events is left holding what was read:
   the live game takes what its replay will take. */
void took_input(uint64_t moment, std::deque<Event> &events);
/* The earliest moment the next input may be given (0: any): no more input
   moments in one timer tick than a replay takes. */
uint64_t input_allowed_at();
/* The timer fired late at this moment, late microseconds after it was due (the
   desktop held the program for longer than the timer's period). */
void fired_late(uint64_t moment, uint64_t late);
/* The layer's clock by which lines written must be flushed (UINT64_MAX: none
   waits), and the flush once that time has come: a game killed while idle
   loses at most a second. */
uint64_t flush_deadline();
void flush_if_due(uint64_t clock);

/* ---- Playing: the next moment instead of the backend's ------------------ */

struct Next {
    enum class Kind {
        Nothing, /* a desktop event for the layer only (a watcher's refresh): look again */
        Timer,   /* the timer due at `at` fires at its time */
        Late,    /* the timer fires late, at `at` */
        Input,   /* events at `at` */
    };
    Kind kind = Kind::Nothing;
    uint64_t at = 0;
    std::deque<Event> events; /* Input: with the native windows of this run; Nothing: the desktop's */
};
/* due: the earliest timer's due time (UINT64_MAX: none), period its period;
   clock the layer's clock now. Waits in real time when watching. Throws
   Failed where the recording cannot go on, Stopped when the watcher ends it. */
Next next_moment(uint64_t due, uint64_t period, uint64_t clock);

/* ---- Both --------------------------------------------------------------- */

/* The calendar clock the program reads: recorded, or the recording's. */
int64_t calendar_seconds(int64_t live);
/* A top-level window got its native window (both runs number them alike). */
void window_created(NativeId native);
/* The main window's title as the desktop shows it (a watcher's says so). */
std::string shown_title(const std::string &title);

/* The settings file as a read found it. */
enum class SettingsRead { Read, Missing, Failed };
/* A read: true when the player answered (text, how, why it failed); otherwise
   after a real read, seen() tells the recorder what it found. */
bool settings_read(std::string &text, SettingsRead &how, std::string &why);
void settings_seen(const std::string &text, SettingsRead how, const std::string &why);
/* A write of text: true when the player took it (ok: whether it "succeeded",
   why: the failure's text); otherwise written() tells the recorder. */
bool settings_write(const std::string &text, bool &ok, std::string &why);
void settings_written(const std::string &text, bool ok, const std::string &why);
/* The lock: true when the player answered (held, or why not). */
bool settings_lock(bool &held, std::string &why);
void settings_locked(bool held, const std::string &why);

/* The visible part of the screen boxes opening are kept inside (a browser's
   canvas; empty: the whole screen), as the backend names it now: recorded
   where it differs from what the game last saw, or the recording's. */
RECT work_area(const RECT &live);

/* ---- Between the recorder and the player (user/recording_*.cpp) ---------- */

/* The recorder's answers where the player's would be given when playing. */
int64_t recorded_clock(int64_t live);
RECT recorded_area(const RECT &live);
void reset_recorder();

/* Forgets any recording or replay (the headless run's reset). */
void reset();

} // namespace plat::recording
