/*
 * DESCRIPTION: Days and clocks: today's game's calendar clock as a fixed
 * function of the date (docs/hall.md), a date read from its YYYY-MM-DD text,
 * and the date a recording's clock names. Called by the service and the page.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hall {

/* Days since 1970-01-01 (the civil calendar, UTC). */
using Day = int64_t;

/* The days a game's clock can start: the game's calendar clock is a signed
   32-bit count of seconds, whose last noon is that of 2038-01-18. */
constexpr Day kFirstDay = 0, kLastDay = 24854;

/* The date of a YYYY-MM-DD text from kFirstDay to kLastDay, or none. */
std::optional<Day> parse_day(const std::string &text);
std::string day_text(Day day);
/* The UTC date of a Unix time in seconds (a clock may lie before 1970). */
Day day_of_clock(int64_t clock);
Day today();

/* The clock of a day's game (kFirstDay to kLastDay): noon UTC of that day in
   Unix seconds. Noon, so that the clock read as a local time anywhere from
   UTC-12 to UTC+11 still falls on that day. */
int64_t clock_of_day(Day day);

/* The day whose game a clock is the clock of, when it is one. */
std::optional<Day> day_of_game(int64_t clock);

} // namespace hall
