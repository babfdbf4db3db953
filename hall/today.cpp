/*
 * DESCRIPTION: Days and clocks for today's game: the civil calendar through
 * the standard library's, the clock a fixed function of the date.
 */
#include "hall/today.h"

#include <chrono>
#include <cstdio>

namespace hall {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Division in C++ rounds toward zero, so one is taken off when signs differ and a remainder is
// left: -1 / 86400 gives 0, corrected to -1, the day before 1970.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

std::optional<Day> parse_day(const std::string &text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Checked before std::stoi, which would accept a sign or leading space and throw where no
    // number starts.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int y = std::stoi(text.substr(0, 4));
    const unsigned m = unsigned(std::stoi(text.substr(5, 2))), d = unsigned(std::stoi(text.substr(8, 2)));
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    // Refuses dates the calendar lacks, such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    const Day day = std::chrono::sys_days{ymd}.time_since_epoch().count();
    if (day < kFirstDay || day > kLastDay) return std::nullopt;
    return day;
}

std::string day_text(Day day)
{
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return text;
}

Day day_of_clock(int64_t clock) { return floor_div(clock, kSecondsPerDay); }

Day today()
{
    const auto now = std::chrono::system_clock::now();
    return std::chrono::floor<std::chrono::days>(now).time_since_epoch().count();
}

// Day 0 gives 43200, day 1 gives 129600.
int64_t clock_of_day(Day day) { return day * kSecondsPerDay + kSecondsPerDay / 2; }

std::optional<Day> day_of_game(int64_t clock)
{
    const Day day = day_of_clock(clock);
    // The round trip accepts only the exact noon: 129600 gives day 1, while 129601 falls on day 1
    // too but gives none.
    if (day >= kFirstDay && day <= kLastDay && clock_of_day(day) == clock) return day;
    return std::nullopt;
}

} // namespace hall
