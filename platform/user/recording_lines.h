/*
 * DESCRIPTION: The lines of a recording (platform/recording.h), which the
 * writer, the reader and the player share: the text of each line and its
 * reading back, the hashes a check carries, and the windows of a run numbered
 * in the order they were made. The writer reads back every line it writes with
 * the reader's own parse, and the live game takes what that gives, so a game
 * and its replay get the same input by construction.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/backend.h"
#include "platform/internal/recording.h"

namespace plat::recording {

/* The first line: what the file is, and the format's version. A file of the
   first version (no exposes, the old hash of the pictures) is still read. */
inline constexpr const char *kFirstLine = "gemlift-recording 2";
inline constexpr const char *kFirstLineV1 = "gemlift-recording 1";
inline constexpr const char *kMark = "gemlift-recording ";

/* A check of the pictures, and the file flushed, about once a second. */
inline constexpr uint64_t kCheckEveryUs = 1000000;
/* The longest line: a settings file of up to 1 MiB, escaped. */
inline constexpr size_t kMaxLine = size_t(1) << 21;

/* ---- The limits of play ---------------------------------------------------- */
/* What no game of a person at a real mouse and keyboard writes: the reader
   refuses it, and the recorder never writes it (it takes input later, or
   fewer moves of a moment, rather than write a line its replay refuses). */

/* The largest recording: a mouse reporting at 1000 Hz and moved without a
   pause writes about 97 MB an hour (a moment a millisecond), one at 125 Hz
   about 12 MB, a played game of 10 minutes under 1 MB (docs/replay-driver.md). */
inline constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;
/* The longest game time a recording may span. */
inline constexpr uint64_t kMaxGameUs = uint64_t(24) * 3600 * 1000000;
/* At most this many input moments within one timer tick (54.925 ms): a mouse
   reporting at 1000 Hz gives 55, and a key or two may come between. */
inline constexpr size_t kMaxMomentsPerTick = 64;
inline constexpr uint64_t kTickUs = 54925;
/* The events of one moment: those that came while the program was busy since
   the moment before, at most 64 and two a millisecond of that time. */
inline constexpr size_t kEventsAtOnce = 64;
inline constexpr size_t kEventsPerMs = 2;
inline constexpr size_t events_allowed(uint64_t deltaUs)
{
    return kEventsAtOnce + kEventsPerMs * size_t(deltaUs / 1000);
}
/* Every line but a settings file's text is short. */
inline constexpr size_t kMaxShortLine = 4096;

/* ---- Text ---------------------------------------------------------------- */

/* Bytes as a quoted string: printable ASCII as it is, the rest as \xNN. */
std::string quoted(std::string_view bytes);
std::optional<std::string> unquoted(std::string_view s);
/* Microseconds as milliseconds with three decimals ("16.667"), and back. */
std::string millis(uint64_t us);
std::optional<uint64_t> parse_millis(std::string_view s);
std::string hex(uint64_t v);

/* ---- Hashes -------------------------------------------------------------- */

/* The running hash of the lines written, which each check and the end carry:
   a line changed by hand, or damaged, is found without playing. */
inline constexpr uint64_t kChainStart = 1469598103934665603ull;
uint64_t chained(uint64_t chain, std::string_view line);
/* Every shown top-level window's size and pixels, in creation order, and the
   cursor's place over the main window: the same game draws the same pictures
   with the thief at the same place. version: the file's format (1 hashed
   byte by byte). */
uint64_t pictures_hash(int version);

/* ---- The windows of a run ------------------------------------------------- */

/* Numbered from 1 in the order they were made (both runs make them alike); 0 is
   the screen. -1: a native window the layer never made. */
int serial_of(NativeId id);
/* The native window of a serial in this run; 0 when there is none yet. */
NativeId native_of(uint32_t serial);
size_t window_count();
void forget_windows();

/* ---- Lines ----------------------------------------------------------------- */

/* One event of a moment, its window by serial. */
struct Recorded {
    uint32_t windowSerial = 0;
    Event event;
};

/* What one line says. */
struct Line {
    enum class Kind { Program, Clock, Settings, Refused, Area, Moment, Late, Check, End, Event };
    Kind kind = Kind::Event;
    uint64_t delta = 0;    /* Moment, Late: from the moment before */
    uint64_t late = 0;     /* Late */
    int64_t number = 0;    /* Clock: its value; Settings, Refused, Area: the read or use it answers */
    RECT area{0, 0, 0, 0}; /* Area */
    std::string text;      /* Program: the version; Settings, Refused: the text, or why it failed */
    SettingsRead how = SettingsRead::Missing; /* Settings */
    uint64_t hash = 0;                        /* Check: the pictures' */
    uint64_t chain = 0;                       /* Check, End: the lines' before it */
    Recorded event;                           /* Event */
};

/* Reads one line (without its end of line). False with why for a line that
   means nothing; an empty line is refused too. */
bool parse_line(std::string_view text, Line &line, std::string &why);
/* The line of an event, its window as serial; empty for none to write (a
   window the layer never made). */
std::string event_line(const Event &e);
/* The event as this run's layer takes it: its window this run's native one.
   False when the serial names a window not made yet. */
bool to_native(const Recorded &r, Event &out);

} // namespace plat::recording
