/*
 * DESCRIPTION: Recordings (platform/recording.h): the recorder, which writes
 * what the layer takes from the backend and the disk as it takes it, and the
 * player, which hands the same back to the layer at the same points, from the
 * file instead of the desktop. The message queue takes input and moves its
 * clock only at its idle moments (user/queue.cpp), so a moment and its events
 * are all a replay needs; a timer that fires on time needs no line at all.
 */
#include "platform/recording.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/internal/recording.h"
#include "platform/user/user_internal.h"

namespace plat::recording {

namespace {

constexpr const char *kFirstLine = "gemlift-recording 1";
/* A check of the pictures, and the file flushed, about once a second. */
constexpr uint64_t kCheckEveryUs = 1000000;
constexpr size_t kMaxLine = 1 << 21; /* a settings file of up to 1 MiB, escaped */

/* ------------------------------------------------------------------------ */
/* Text of the lines                                                        */
/* ------------------------------------------------------------------------ */

/* Bytes as a quoted string: printable ASCII as it is, the rest as \xNN. */
std::string quoted(const std::string &bytes)
{
    // A quote or backslash inside the bytes is escaped too, so the next bare quote is the end of
    // the string and words() can find it without decoding. A newline becomes \x0a, which keeps a
    // text of many lines on one line of the file.
    std::string out = "\"";
    // The unsigned type matters: a byte such as 0xe9 held in a signed char would be negative and
    // print as ffffffe9 instead of e9.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The strict reverse of quoted: nullopt for missing outer quotes, a bare quote inside, or a
// backslash not followed by x and two hexadecimal digits. An empty string between quotes is valid
// and gives an empty text, so callers test the optional and not the text.
std::optional<std::string> unquoted(std::string_view s)
{
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The two digits must lie before the closing quote. For "\x0a" with its quotes the size is
        // 6 and i is 1, so i + 4 is 5 and passes; with one digit less the closing quote would be
        // read as a digit.
        if (i + 4 >= s.size() || s[i + 1] != 'x') return std::nullopt;
        unsigned v = 0;
        auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 4, v, 16);
        if (ec != std::errc() || end != s.data() + i + 4) return std::nullopt;
        out += char(v);
        // Skips x and the two digits; the loop's own ++i steps over the backslash.
        i += 3;
    }
    return out;
}

/* Microseconds as milliseconds with three decimals ("16.667"). */
std::string millis(uint64_t us)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", (unsigned long long)(us / 1000), (unsigned long long)(us % 1000));
    return buf;
}

// Reads what millis writes, but also fewer decimals or none: "16.667" gives 16667, "1.5" gives
// 1500 and "20" gives 20000.
std::optional<uint64_t> parse_millis(std::string_view s)
{
    size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot), part = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    // At most 12 digits before the point keeps ms * 1000 far below the limit of 64 bits. A point
    // with nothing after it is refused.
    if (whole.empty() || whole.size() > 12 || (dot != std::string_view::npos && (part.empty() || part.size() > 3)))
        return std::nullopt;
    uint64_t ms = 0, frac = 0;
    if (std::from_chars(whole.data(), whole.data() + whole.size(), ms).ptr != whole.data() + whole.size())
        return std::nullopt;
    if (!part.empty()) {
        if (std::from_chars(part.data(), part.data() + part.size(), frac).ptr != part.data() + part.size())
            return std::nullopt;
        // Scales a short fraction to thousandths: "5" becomes 50 and then 500, while "005" has its
        // three digits and stays 5.
        for (size_t i = part.size(); i < 3; ++i) frac *= 10;
    }
    if (whole[0] == '-' || whole[0] == '+' || (!part.empty() && (part[0] == '-' || part[0] == '+')))
        return std::nullopt;
    return ms * 1000 + frac;
}

// The whole word must be the number: "12x", an empty word and a value outside low to high (both
// allowed) give nullopt.
std::optional<long long> parse_int(std::string_view s, long long low, long long high)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return std::nullopt;
    return v;
}

// The views point into the caller's line, so that string must outlive them and stay unchanged.
// Quoted words keep their quotes and escapes for unquoted to check.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        size_t start = i;
        if (line[i] == '"') {
            /* A quoted string runs to the next unescaped quote. */
            ++i;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            // Steps past the closing quote. With no closing quote, or a backslash as the last
            // character, i may stand beyond the end, and the minimum brings it back so that substr
            // stays in range.
            i = std::min(i + 1, line.size());
        } else {
            while (i < line.size() && line[i] != ' ') ++i;
        }
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

/* FNV-1a over every shown top-level window's size and pixels, in creation order,
   and where the cursor is over the main window: the same game draws the same
   pictures with the thief at the same place. */
uint64_t pictures_hash()
{
    uint64_t h = 1469598103934665603ull;
    // Takes each value byte by byte, lowest first, so the result doesn't depend on the byte order
    // of the machine.
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    for (HWND hwnd : wm::state().creation) {
        const wm::Window *w = wm::get(hwnd);
        if (w == nullptr || !w->is_top_level() || !w->visible || w->surface == nullptr) continue;
        // The size goes in before the pixels, so a 2 by 8 and a 4 by 4 picture of one colour give
        // different hashes.
        mix(uint32_t(w->surface->width));
        mix(uint32_t(w->surface->height));
        for (uint32_t p : w->surface->pixels) mix(p);
    }
    const wm::State &s = wm::state();
    if (const wm::Window *main = wm::get(s.mainWindow); main != nullptr && s.pointerInside) {
        // Taken relative to the main window's surface, so a window placed elsewhere on the desktop
        // at replay gives the same numbers.
        POINT origin = wm::surface_origin_on_screen(*main);
        mix(uint32_t(s.cursorScreen.x - origin.x));
        mix(uint32_t(s.cursorScreen.y - origin.y));
    }
    return h;
}

/* The running hash of the lines written, which each check and the end carry:
   a line changed by hand, or damaged, is found without playing. */
uint64_t chained(uint64_t chain, const std::string &line)
{
    for (unsigned char c : line) {
        chain ^= c;
        chain *= 1099511628211ull;
    }
    // The end of the line counts as well; without it "ab" then "c" would hash the same as "a" then
    // "bc".
    chain ^= '\n';
    return chain * 1099511628211ull;
}

// The recorder and load must both start here and feed the same lines through chained, the first
// two included, or the first check in a file would fail.
constexpr uint64_t kChainStart = 1469598103934665603ull;

std::string hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

/* ------------------------------------------------------------------------ */
/* The windows of a run, numbered in the order they were made              */
/* ------------------------------------------------------------------------ */

std::vector<NativeId> &natives()
{
    static std::vector<NativeId> list;
    return list;
}

// 0 stands for no window, and -1 for an id that window_created was never given. The second window
// made gives 2.
int serial_of(NativeId id)
{
    if (id == 0) return 0;
    auto &list = natives();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == id) return int(i + 1);
    return -1;
}

/* ------------------------------------------------------------------------ */
/* The recorder                                                             */
/* ------------------------------------------------------------------------ */

struct Recorder {
    std::FILE *file = nullptr;
    // Waits and late lines are written as the distance from here. Player::base follows the same
    // steps at replay, so both must move at the same lines and both start at 0.
    uint64_t lastMoment = 0; /* of the last line with a moment */
    uint64_t lastCheck = 0;  /* the layer's clock at the last check */
    // settings_seen leaves out a read that finds this unchanged; a write by the game updates it
    // too, so reading back its own text takes no line.
    std::string settings;    /* the settings text as the game last saw or left it */
    bool settingsKnown = false;
    SettingsRead settingsHow = SettingsRead::Missing;
    std::string settingsWhy;
    uint64_t chain = kChainStart;
    // Counts each read, also those that write no line. The number in a settings line is this
    // count, which tells the player at which of its own reads the line applies.
    long reads = 0; /* reads of the settings file so far */
    // Locks and writes share one count, so settings_lock and settings_write in the player must
    // advance theirs in the same way.
    long uses = 0;  /* locks and writes of it so far */
    long areas = 0; /* looks at the visible part of the screen so far */
    // Starts as zeros, as Player::area does, so a first look that finds zeros needs no line for
    // the two to agree.
    RECT area{0, 0, 0, 0};

    // Each line of the file must go through here, since the chain is updated along with the text.
    // Without an open file it does nothing, so calendar_seconds can call it unconditionally.
    void line(const std::string &text)
    {
        if (file == nullptr) return;
        std::fputs(text.c_str(), file);
        std::fputc('\n', file);
        chain = chained(chain, text);
    }
    /* Before a moment's input: once a second, and before every key and button,
       so the last picture before a game's end is checked too. */
    void check_now(uint64_t moment, bool always)
    {
        // With the last check at 5000000, a mouse move at 5900000 adds no check and one at 6000000
        // does.
        if (!always && moment - lastCheck < kCheckEveryUs) return;
        lastCheck = moment;
        // The text is built before line() runs, so the chain in it covers the lines above this one
        // and not the check itself. load compares it with its own chain from before the line.
        line("check " + hex(pictures_hash()) + " " + hex(chain));
        std::fflush(file);
    }
};

Recorder g_recorder;

// Gives an empty string for events that are not recorded; took_input drops those. Key and text
// lines carry no window, so at replay the event keeps the window of a fresh Event.
std::string event_line(const Event &e)
{
    std::string at = " @" + std::to_string(serial_of(e.window));
    auto xy = [&e] { return std::to_string(e.x) + " " + std::to_string(e.y); };
    switch (e.kind) {
    case EventKind::MouseMove: return "move " + xy() + at;
    case EventKind::ButtonDown: return "down " + std::to_string(e.button) + " " + xy() + at;
    case EventKind::ButtonUp: return "up " + std::to_string(e.button) + " " + xy() + at;
    case EventKind::KeyDown: return "keydown " + std::to_string(e.key) + " " + std::to_string(e.mods);
    case EventKind::KeyUp: return "keyup " + std::to_string(e.key) + " " + std::to_string(e.mods);
    case EventKind::Text: return "text " + quoted(e.text);
    case EventKind::FocusIn: return "focusin" + at;
    case EventKind::FocusOut: return "focusout" + at;
    case EventKind::Close: return "close" + at;
    case EventKind::Leave: return "leave" + at;
    // Repaint requests come from the desktop of the moment. A replay gets its own from the live
    // backend, through wait_until.
    case EventKind::Expose:
    case EventKind::Refresh: return "";
    }
    return "";
}

/* ------------------------------------------------------------------------ */
/* The player                                                               */
/* ------------------------------------------------------------------------ */

struct Recorded {
    // The N of @N, counted from 1, with 0 for no window. It can't be turned into a native id at
    // load, when the replay's windows don't exist yet; next_moment does that as it hands the event
    // over.
    NativeId windowSerial = 0;
    Event event;
};

// One line of the file in parsed form. Event lines don't become items of their own but join the
// Moment before them.
struct Item {
    enum class Kind { Clock, Settings, Refused, Area, Moment, Late, Check, End } kind;
    int line = 0;
    uint64_t delta = 0;    /* Moment, Late: from the moment before */
    uint64_t late = 0;     /* Late */
    int64_t number = 0;    /* Clock: its value; Settings, Refused, Area: the read or use it answers */
    RECT area{0, 0, 0, 0}; /* Area */
    std::string text;      /* Settings, Refused: the text, or why it failed */
    SettingsRead how = SettingsRead::Missing; /* Settings */
    uint64_t hash = 0;                        /* Check: the pictures' */
    uint64_t chain = 0;                       /* Check, End: the lines' before it */
    std::vector<Recorded> events;             /* Moment */
};

struct Player {
    bool on = false;
    PlayOptions options;
    std::vector<Item> items;
    // Index of the first item not yet used. It moves on only when the layer's call matches the
    // item, so an item that is out of turn stays here until something reports it.
    size_t next = 0;
    int lastLine = 0;  /* the file's last line */
    // Moves at a Moment or Late and not when a timer fires on time, because the recorder writes
    // nothing for such a timer.
    uint64_t base = 0; /* the moment of the last Moment or Late */
    /* The settings, in memory. */
    std::string settings, settingsWhy;
    SettingsRead settingsHow = SettingsRead::Missing;
    bool settingsWritten = false;
    long reads = 0, uses = 0; /* as the recorder counts them */
    long areas = 0;
    RECT area{0, 0, 0, 0}; /* the visible part of the screen, as the recording last said */
    /* Watching. */
    int speed = 1;
    bool paused = false;
    // A pair: the layer's clock and the real time that stood at the same instant. Replay time is
    // counted from it, so a change of speed or a pause must set a new pair first.
    uint64_t anchorClock = 0, anchorReal = 0;
    bool anchored = false;
};

Player g_player;

/* The replay's insteadOfThrowing, from the start of its load. */
std::function<void(const Failed *)> g_insteadOfThrowing;

/* The replay cannot go on (failed), or the watcher ended it (nullptr). */
[[noreturn]] void stop_replay(const Failed *failed)
{
    if (g_insteadOfThrowing) {
        g_insteadOfThrowing(failed);
        std::abort(); /* it returned, which it must not */
    }
    if (failed != nullptr) throw *failed;
    throw Stopped{};
}

[[noreturn]] void fail(int line, const std::string &why)
{
    const Failed failed{line, why};
    stop_replay(&failed);
}

// Looks without using up; nullptr at the end of the items. The caller moves next itself once the
// item proves to be the one it wants.
const Item *peek()
{
    Player &p = g_player;
    return p.next < p.items.size() ? &p.items[p.next] : nullptr;
}

/* The line to name when the recording has nothing more. */
int line_after() { return g_player.lastLine + 1; }

// what is a verb phrase that has to fit both messages, such as "reads the calendar clock". A null
// item means the recording ran out, and the line after the last one is named.
[[noreturn]] void out_of_step(const Item *item, const char *what)
{
    if (item == nullptr)
        fail(line_after(), std::string("the recording stops here, but the game goes on (") + what +
                               "): it was cut short, or the game was stopped before it ended");
    fail(item->line, std::string("the game does not match the recording here (it ") + what +
                         "): the recording was changed, or made by another version of the game");
}

// The suffix depends on paused and speed, so this must run after they change; shown_title builds
// the text.
void set_caption()
{
    wm::Window *main = wm::get(wm::state().mainWindow);
    if (main != nullptr && main->native != 0) backend().set_title(main->native, shown_title(main->text));
}

/* Watching: waits until the real time of the moment, taking the watcher's keys.
   False when a desktop event for the layer came first (in events). */
bool wait_until(uint64_t moment, uint64_t clock, std::deque<Event> &events)
{
    Player &p = g_player;
    // A replay that isn't watched runs as fast as it can, and the events of the desktop aren't
    // even looked at here.
    if (!p.options.realTime) return true;
    // The first wait ties the two clocks together, so the time spent on loading and starting up
    // isn't made up in a rush.
    if (!p.anchored) {
        p.anchored = true;
        p.anchorClock = clock;
        p.anchorReal = backend().now_us();
    }
    for (;;) {
        uint64_t now = backend().now_us();
        // At speed 4, a moment 1000000 microseconds after the anchor is due 250000 microseconds of
        // real time after it. A moment at or before the anchor is due at once.
        uint64_t target = p.anchorReal + (moment > p.anchorClock ? (moment - p.anchorClock) / uint64_t(p.speed) : 0);
        if (!p.paused && now >= target) return true;
        Event ev;
        // While paused there is no deadline, so only an event ends the wait. When the wait ends
        // without one, the loop looks at the clock again.
        if (!backend().wait_event(p.paused ? UINT64_MAX : target, ev)) continue;
        /* Where the replay stands now, for a new anchor. */
        now = backend().now_us();
        // Paused time doesn't count: the replay still stands at the anchor set when the pause
        // began. Otherwise the real time since the anchor counts speed times over, but not past
        // the moment waited for.
        uint64_t reached =
            p.paused ? p.anchorClock : std::min(moment, p.anchorClock + (now - p.anchorReal) * uint64_t(p.speed));
        auto reanchor = [&] {
            // The new anchor must not fall behind the clock the layer has already reached.
            p.anchorClock = std::max(reached, clock);
            p.anchorReal = now;
        };
        switch (ev.kind) {
        case EventKind::KeyDown:
            if (ev.key == VK_ESCAPE) stop_replay(nullptr);
            if (ev.key == VK_SPACE) {
                // Must come before the change of paused: it keeps the time reached on pausing, and
                // on going on it leaves the pause out. The speed keys do the same before they
                // change speed.
                reanchor();
                p.paused = !p.paused;
                set_caption();
            } else if (ev.key == VK_RIGHT && p.speed < 8) {
                // Doubling from 1 and stopping at 8 gives the speeds 1, 2, 4 and 8, and halving
                // goes back down the same steps.
                reanchor();
                p.speed *= 2;
                set_caption();
            } else if (ev.key == VK_LEFT && p.speed > 1) {
                reanchor();
                p.speed /= 2;
                set_caption();
            }
            break;
        case EventKind::Close: stop_replay(nullptr);
        case EventKind::Expose:
        // Handed to the layer at once, so that windows are repainted even during a long wait or a
        // pause. The recording's item isn't used up; the next call of next_moment waits for the
        // same one again.
        case EventKind::Refresh: events.push_back(std::move(ev)); return false;
        default: break; /* the watcher's own input never reaches the game */
        }
    }
}

void check_item(const Item &item)
{
    if (pictures_hash() != item.hash)
        fail(item.line, "the game's pictures differ from the recording's here: the recording was changed, or "
                        "made by another version of the game");
}

/* ------------------------------------------------------------------------ */
/* Reading a recording                                                      */
/* ------------------------------------------------------------------------ */

void parse_line(const std::string &line, int number, std::vector<Item> &items)
{
    std::vector<std::string_view> w = words(line);
    if (w.empty()) return;
    // Doesn't return, since fail doesn't; the uses of *v and *text after a call depend on that.
    auto bad = [number](const std::string &why) { fail(number, why); };
    // n includes the verb, so count(3) means two arguments. It must come before w[1] and the rest
    // are read, which are not checked themselves.
    auto count = [&](size_t n) {
        if (w.size() != n) bad("this line takes " + std::to_string(n - 1) + " argument(s)");
    };
    auto integer = [&](size_t i, long long low, long long high) {
        auto v = parse_int(w[i], low, high);
        if (!v)
            bad("'" + std::string(w[i]) + "' is not a whole number from " + std::to_string(low) + " to " +
                std::to_string(high));
        return *v;
    };
    auto window = [&](size_t i) {
        if (w[i].size() < 2 || w[i][0] != '@') bad("a window is written @N");
        auto v = parse_int(w[i].substr(1), 0, 1000000);
        if (!v) bad("a window is written @N");
        return NativeId(*v);
    };
    std::string_view verb = w[0];
    Item item{};
    item.line = number;
    if (verb == "clock") {
        count(2);
        item.kind = Item::Kind::Clock;
        item.number = integer(1, -2147483648LL, 2147483647LL);
    } else if (verb == "settings") {
        if (w.size() != 3 && w.size() != 4) bad("settings takes a read's number and a text, none or failed");
        item.kind = Item::Kind::Settings;
        // The recorder raises its counts before it writes them, so the lowest number is 1. The
        // same holds for refused and area.
        item.number = integer(1, 1, 1LL << 40);
        if (w[2] == "none") {
            item.how = SettingsRead::Missing;
        } else if (w[2] == "failed") {
            if (w.size() != 4) bad("settings N failed takes a quoted reason");
            auto text = unquoted(w[3]);
            if (!text) bad("settings N failed takes a quoted reason");
            item.how = SettingsRead::Failed;
            item.text = *text;
        } else {
            auto text = unquoted(w[2]);
            if (!text) bad("settings takes none, failed or a quoted text");
            item.how = SettingsRead::Read;
            // The "none" form leaves the text empty, and settings_read then hands out an empty
            // text with Missing.
            item.text = *text;
        }
    } else if (verb == "refused") {
        count(3);
        item.kind = Item::Kind::Refused;
        item.number = integer(1, 1, 1LL << 40);
        auto text = unquoted(w[2]);
        if (!text) bad("refused takes a quoted reason");
        item.text = *text;
    } else if (verb == "area") {
        count(6);
        item.kind = Item::Kind::Area;
        item.number = integer(1, 1, 1LL << 40);
        item.area = RECT{LONG(integer(2, -32768, 32767)), LONG(integer(3, -32768, 32767)),
                         LONG(integer(4, -32768, 32767)), LONG(integer(5, -32768, 32767))};
    } else if (verb == "wait" || verb == "late") {
        count(verb == "wait" ? 2 : 3);
        item.kind = verb == "wait" ? Item::Kind::Moment : Item::Kind::Late;
        auto d = parse_millis(w[1]);
        if (!d) bad("'" + std::string(w[1]) + "' is not a time in milliseconds (up to three decimals)");
        item.delta = *d;
        if (verb == "late") {
            auto l = parse_millis(w[2]);
            if (!l) bad("'" + std::string(w[2]) + "' is not a time in milliseconds (up to three decimals)");
            item.late = *l;
        }
    } else if (verb == "check" || verb == "end") {
        const bool check = verb == "check";
        count(check ? 3 : 2);
        item.kind = check ? Item::Kind::Check : Item::Kind::End;
        auto hex_word = [&](size_t i) {
            uint64_t v = 0;
            auto [end, ec] = std::from_chars(w[i].data(), w[i].data() + w[i].size(), v, 16);
            if (w[i].size() != 16 || ec != std::errc() || end != w[i].data() + w[i].size())
                bad(std::string(verb) + " takes 16 hexadecimal digits");
            return v;
        };
        if (check) item.hash = hex_word(1);
        // A check has the pictures' hash first and the chain second; an end line has the chain
        // alone.
        item.chain = hex_word(check ? 2 : 1);
    } else {
        /* An event: it belongs to the moment before it. */
        Recorded r;
        Event &e = r.event;
        if (verb == "move" || verb == "down" || verb == "up") {
            size_t i = 1;
            if (verb == "move") {
                count(4);
                e.kind = EventKind::MouseMove;
            } else {
                count(5);
                e.kind = verb == "down" ? EventKind::ButtonDown : EventKind::ButtonUp;
                // Moves i past the button, so the coordinates and the window are read from the
                // right words: for move they start at word 1, for down and up at word 2.
                e.button = int(integer(i++, 1, 5));
            }
            e.x = int(integer(i, -1000000, 1000000));
            e.y = int(integer(i + 1, -1000000, 1000000));
            r.windowSerial = window(i + 2);
        } else if (verb == "keydown" || verb == "keyup") {
            count(3);
            e.kind = verb == "keydown" ? EventKind::KeyDown : EventKind::KeyUp;
            e.key = int(integer(1, 0, 255));
            e.mods = unsigned(integer(2, 0, 7));
        } else if (verb == "text") {
            count(2);
            e.kind = EventKind::Text;
            auto text = unquoted(w[1]);
            if (!text || text->empty()) bad("text takes a quoted text");
            e.text = *text;
        } else if (verb == "focusin" || verb == "focusout" || verb == "close" || verb == "leave") {
            count(2);
            e.kind = verb == "focusin"    ? EventKind::FocusIn
                     : verb == "focusout" ? EventKind::FocusOut
                     : verb == "close"    ? EventKind::Close
                                          : EventKind::Leave;
            r.windowSerial = window(1);
        } else {
            bad("unknown word '" + std::string(verb.substr(0, 40)) + "'");
        }
        // Events must follow their wait directly. After a late, check or clock line there is no
        // moment to hold them, and they would be lost or get a wrong time.
        if (items.empty() || items.back().kind != Item::Kind::Moment) bad("an event without the wait before it");
        items.back().events.push_back(std::move(r));
        return;
    }
    items.push_back(std::move(item));
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

bool recording() { return g_recorder.file != nullptr; }
bool playing() { return g_player.on; }

// On failure why holds the system's reason and the recorder stays as it was. On success the header
// is flushed at once, and both its lines already count in the chain.
bool start_recording(const std::string &path, const std::string &version, std::string &why)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    g_recorder = Recorder{};
    g_recorder.file = f;
    g_recorder.line(kFirstLine);
    g_recorder.line("program " + quoted(version));
    std::fflush(f);
    return true;
}

void finish_recording()
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    r.line("end " + hex(r.chain));
    // Asked before fclose, after which the stream may not be touched. It remembers an earlier
    // failed write, and fclose itself can fail on the last buffered bytes, so both results are
    // needed.
    const bool failed = std::ferror(r.file) != 0;
    if (std::fclose(r.file) != 0 || failed)
        std::fprintf(stderr, "gemlift: the recording could not be written whole (the disk may be full)\n");
    r.file = nullptr;
}

// Called with the events of one moment. The order of the lines is fixed: a check of the pictures
// as they stood before the input, then the wait, then the events.
void took_input(uint64_t moment, const std::deque<Event> &events)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    // Gathered first, so that a batch of nothing but repaint requests writes no wait and leaves
    // lastMoment alone.
    std::vector<std::string> lines;
    bool notMoves = false;
    for (const Event &e : events)
        if (std::string l = event_line(e); !l.empty()) {
            lines.push_back(std::move(l));
            notMoves = notMoves || e.kind != EventKind::MouseMove;
        }
    if (lines.empty()) return;
    r.check_now(moment, notMoves);
    // A moment at 5016667 after one at 5000000 gives "wait 16.667".
    r.line("wait " + millis(moment - r.lastMoment));
    r.lastMoment = moment;
    for (const std::string &l : lines) r.line(l);
}

// Recording writes a line only when the area differs from the last one. If looks 1 and 2 agree and
// look 3 differs, the file has area 1 and area 3; at replay look 2 finds number 3 waiting, leaves
// it and repeats the area it has.
RECT work_area(const RECT &live)
{
    Player &p = g_player;
    if (p.on) {
        ++p.areas;
        if (const Item *item = peek(); item != nullptr && item->kind == Item::Kind::Area && item->number == p.areas) {
            p.area = item->area;
            ++p.next;
        }
        return p.area;
    }
    Recorder &r = g_recorder;
    if (r.file == nullptr) return live;
    ++r.areas;
    if (live.left != r.area.left || live.top != r.area.top || live.right != r.area.right ||
        live.bottom != r.area.bottom) {
        r.area = live;
        r.line("area " + std::to_string(r.areas) + " " + std::to_string(live.left) + " " + std::to_string(live.top) +
               " " + std::to_string(live.right) + " " + std::to_string(live.bottom));
    }
    return live;
}

// A late timer can't be worked out from the timers alone, so its moment and its lateness are
// written. It becomes the base of the next distance, just as next_moment does with a Late item.
void fired_late(uint64_t moment, uint64_t late)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    r.line("late " + millis(moment - r.lastMoment) + " " + millis(late));
    r.lastMoment = moment;
}

// Unlike the settings and the area, each read has a line of its own, so a replay that reads the
// clock where the next item is anything else is stopped at once.
int64_t calendar_seconds(int64_t live)
{
    if (g_player.on) {
        const Item *item = peek();
        if (item == nullptr || item->kind != Item::Kind::Clock) out_of_step(item, "reads the calendar clock");
        ++g_player.next;
        return item->number;
    }
    g_recorder.line("clock " + std::to_string(live));
    if (g_recorder.file != nullptr) std::fflush(g_recorder.file);
    return live;
}

// The order of the calls is the numbering, so a replay must make its windows in the recorded order
// for events to reach the right one.
void window_created(NativeId native) { natives().push_back(native); }

std::string shown_title(const std::string &title)
{
    const Player &p = g_player;
    if (!p.on || !p.options.realTime) return title;
    std::string how = p.paused      ? "replay, paused"
                      : p.speed > 1 ? "replay at " + std::to_string(p.speed) + "x"
                                    : "replay";
    return title + " (" + how + ")";
}

// False means no replay is on and the caller has to read the real file. In a replay the text comes
// from memory: from the line with this read's number if it is next, otherwise as the last read or
// write left it.
bool settings_read(std::string &text, SettingsRead &how, std::string &why)
{
    Player &p = g_player;
    if (!p.on) return false;
    ++p.reads;
    if (const Item *item = peek(); item != nullptr && item->kind == Item::Kind::Settings && item->number == p.reads) {
        p.settingsHow = item->how;
        (item->how == SettingsRead::Failed ? p.settingsWhy : p.settings) = item->text;
        // A failed read gives no text, so what an earlier read left must not be handed out with
        // it.
        if (item->how == SettingsRead::Failed) p.settings.clear();
        ++p.next;
    }
    text = p.settings;
    how = p.settingsHow;
    why = p.settingsWhy;
    return true;
}

// The recorder's half of settings_read, told what the real read gave. If reads 1 and 2 give the
// same text and read 3 another, the file has settings 1 and settings 3.
void settings_seen(const std::string &text, SettingsRead how, const std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    ++r.reads;
    // What makes two reads equal depends on the outcome: the reason for a failure, the text
    // otherwise.
    const std::string &kept = how == SettingsRead::Failed ? why : text;
    if (r.settingsKnown && r.settingsHow == how && (how == SettingsRead::Failed ? r.settingsWhy : r.settings) == kept)
        return;
    r.settingsKnown = true;
    r.settingsHow = how;
    (how == SettingsRead::Failed ? r.settingsWhy : r.settings) = kept;
    std::string what = how == SettingsRead::Read      ? quoted(text)
                       : how == SettingsRead::Missing ? std::string("none")
                                                      : "failed " + quoted(why);
    r.line("settings " + std::to_string(r.reads) + " " + what);
}

// A replay doesn't touch the disk: the text stays in memory, where settings_read and settings_text
// find it. A recorded refusal leaves the memory unchanged, and the return value is still true
// because the call was answered; ok carries the outcome.
bool settings_write(const std::string &text, bool &ok, std::string &why)
{
    Player &p = g_player;
    if (!p.on) return false;
    ++p.uses;
    if (const Item *item = peek(); item != nullptr && item->kind == Item::Kind::Refused && item->number == p.uses) {
        ++p.next;
        ok = false;
        why = item->text;
        return true;
    }
    p.settings = text;
    p.settingsHow = SettingsRead::Read;
    p.settingsWritten = true;
    ok = true;
    return true;
}

// A write that succeeds takes no line, since the game produces the same text again at replay.
// Remembering it here matches the player, whose settings_write keeps it as the last text.
void settings_written(const std::string &text, bool ok, const std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    ++r.uses;
    if (!ok) {
        r.line("refused " + std::to_string(r.uses) + " " + quoted(why));
        return;
    }
    r.settingsKnown = true;
    r.settings = text;
    r.settingsHow = SettingsRead::Read;
}

// Succeeds unless the next item is a refusal with this use's number. It advances the same count as
// settings_write: a lock and then a write are uses 1 and 2.
bool settings_lock(bool &held, std::string &why)
{
    Player &p = g_player;
    if (!p.on) return false;
    held = true;
    ++p.uses;
    if (const Item *item = peek(); item != nullptr && item->kind == Item::Kind::Refused && item->number == p.uses) {
        ++p.next;
        held = false;
        why = item->text;
    }
    return true;
}

void settings_locked(bool held, const std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    ++r.uses;
    if (!held) r.line("refused " + std::to_string(r.uses) + " " + quoted(why));
}

// Decides what comes next in a replay: a timer on time, a late one, or recorded input. due is the
// time of the next timer, UINT64_MAX for none, and clock is where the layer stands. Timers leave
// next and base alone, so the same item is weighed again at each call until its own turn.
Next next_moment(uint64_t due, uint64_t period, uint64_t clock)
{
    Player &p = g_player;
    if (p.options.onIdle) p.options.onIdle();
    Next n;
    /* Checks belong to the moment after them: they are made once the timers
       due before that moment have fired. */
    size_t timed = p.next;
    while (timed < p.items.size() && p.items[timed].kind == Item::Kind::Check) ++timed;
    // Only checks, or nothing at all, are left, so the recording was cut off without its end.
    if (timed >= p.items.size()) out_of_step(nullptr, "waits for input");
    const Item *item = &p.items[timed];
    switch (item->kind) {
    case Item::Kind::Moment:
    case Item::Kind::Late: {
        // With base 1000000, "late 50.000 30.000" gives a moment of 1050000 and, 30000 earlier, a
        // due time of 1020000.
        uint64_t at = p.base + item->delta;
        bool late = item->kind == Item::Kind::Late;
        /* A timer due before the moment fires first, at its time; for a late
           one, every timer before the one that was late. */
        uint64_t lateDue = late ? (item->late <= at ? at - item->late : 0) : 0;
        // A timer due exactly at an input's moment fires before that input. For a late item the
        // comparison is strict, because the timer due at lateDue is the late one itself: in the
        // example a timer due at 1010000 fires on time, the one at 1020000 doesn't.
        if (due != UINT64_MAX && (late ? due < lateDue : due <= at)) {
            if (!wait_until(due, clock, n.events)) return n;
            n.kind = Next::Kind::Timer;
            n.at = due;
            return n;
        }
        // The layer's clock can't go back; a moment may be equal to it but not less.
        if (at < clock) fail(item->line, "a moment before the one already reached");
        // The replay's own timer must be due at the very time the recording implies, and late by
        // at least its period, or the game has gone another way.
        if (late && (due != lateDue || item->late < period)) out_of_step(item, "has no timer that was late here");
        if (!wait_until(at, clock, n.events)) return n;
        // Done after the wait and before the input is handed over, at the same point where
        // took_input made them. On a return for a repaint they are still unused and get made
        // later.
        for (; p.next < timed; ++p.next) check_item(p.items[p.next]);
        ++p.next;
        p.base = at;
        n.at = at;
        if (late) {
            n.kind = Next::Kind::Late;
            return n;
        }
        n.kind = Next::Kind::Input;
        for (const Recorded &r : item->events) {
            Event e = r.event;
            if (r.windowSerial != 0) {
                // The number comes from the file, so it is held against the windows made so far
                // before it serves as an index.
                if (r.windowSerial > natives().size()) fail(item->line, "an event for a window the game has not made");
                e.window = natives()[r.windowSerial - 1];
            }
            // Shows the watcher where the recorded pointer goes, as the real mouse isn't what
            // moves it.
            if (p.options.realTime && e.kind == EventKind::MouseMove) backend().show_pointer(e.window, e.x, e.y);
            n.events.push_back(std::move(e));
        }
        return n;
    }
    // out_of_step doesn't return, so these cases don't run into each other. Each item here should
    // have been used by another call before the layer came to wait.
    case Item::Kind::End: out_of_step(item, "waits for input where the recorded game ended");
    case Item::Kind::Clock: out_of_step(item, "does not read the calendar clock here");
    case Item::Kind::Area: out_of_step(item, "opens no box here");
    case Item::Kind::Settings:
    case Item::Kind::Refused:
    case Item::Kind::Check: out_of_step(item, "does not use its settings file here");
    }
    return n;
}

// Reads and checks the whole file before it replaces g_player, so a bad recording leaves the
// player as it was. A missing end line passes here and is reported when the replay gets there.
void load(const std::string &path, const PlayOptions &options)
{
    // Set before anything can fail, so that errors of the load itself go to the callback too.
    g_insteadOfThrowing = options.insteadOfThrowing;
    /* Stdio, not a stream: the browser's build would carry the streams' library
       for this alone. */
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> in(std::fopen(path.c_str(), "rb"));
    if (!in) fail(0, std::string("cannot open it: ") + std::strerror(errno));
    /* The next line without its end; false at the end of the file. ended: it
       had its end of line. */
    bool lineEnded = false;
    auto next_line = [&](std::string &text) {
        text.clear();
        int c;
        while ((c = std::getc(in.get())) != EOF && c != '\n') {
            // Keeps one character more than allowed, enough for the length test below to see that
            // the line is too long, while a huge line doesn't fill the memory.
            if (text.size() <= kMaxLine) text += char(c);
        }
        lineEnded = c == '\n';
        // A last line without its end is still handed out, so the loop can report it as cut short.
        return lineEnded || !text.empty();
    };
    std::vector<Item> items;
    std::string line;
    int number = 0;
    bool ended = false, sawProgram = false;
    std::string recordedVersion;
    uint64_t chain = kChainStart;
    int checkedUpTo = 0; /* the last line a check or the end vouched for */
    while (next_line(line)) {
        ++number;
        // The chain as the recorder had it when it composed this line.
        const uint64_t before = chain;
        chain = chained(chain, line);
        if (line.size() > kMaxLine) fail(number, "longer than any line of a recording");
        if (number == 1) {
            if (line != kFirstLine)
                fail(1, std::string("not a recording of the game: its first line is not \"") + kFirstLine + "\"");
            continue;
        }
        // Comes before parsing, so even a blank line after the end is refused.
        if (ended) fail(number, "a line after the end");
        if (!lineEnded) fail(number, "the line is cut short (it has no end of line)");
        std::vector<std::string_view> w = words(line);
        if (!w.empty() && w[0] == "program") {
            if (sawProgram || number != 2) fail(number, "the program's version belongs on the second line");
            auto v = w.size() == 2 ? unquoted(w[1]) : std::nullopt;
            if (!v) fail(number, "program takes a quoted version");
            recordedVersion = *v;
            sawProgram = true;
            continue;
        }
        const size_t had = items.size();
        parse_line(line, number, items);
        // The size comparison makes sure this line itself added the item. A blank line after a
        // check would otherwise compare that check's chain again, with a later value, and fail a
        // good recording.
        if (items.size() > had && (items.back().kind == Item::Kind::Check || items.back().kind == Item::Kind::End)) {
            if (items.back().chain != before)
                fail(number, "lines " + std::to_string(checkedUpTo + 1) + " to " + std::to_string(number) +
                                 " are not as the game wrote them: the recording was changed or damaged");
            checkedUpTo = number;
        }
        if (!items.empty() && items.back().kind == Item::Kind::End) ended = true;
    }
    // getc gives EOF for a read error as well as for the end of the file, so the two are told
    // apart here, before the file is judged incomplete.
    if (std::ferror(in.get())) fail(number, "cannot read the recording");
    if (number == 0) fail(0, "it is empty, not a recording of the game");
    if (!sawProgram) fail(2, "the program's version is missing");
    if (std::none_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Item::Kind::Clock; }))
        fail(number + 1, "the calendar clock the game started from is missing");
    g_player = Player{};
    g_player.on = true;
    g_player.options = options;
    g_player.items = std::move(items);
    g_player.lastLine = number;
    // A different version is a warning and not an error; if the game does behave differently, the
    // checks and the order of the items show it during play.
    if (!options.version.empty() && recordedVersion != options.version)
        std::fprintf(stderr,
                     "gemlift: %s was recorded by version %s of the game, this is %s: it plays only if they "
                     "play alike\n",
                     path.c_str(), recordedVersion.c_str(), options.version.c_str());
}

// Looks without using the item up, so the game's own first read of the clock still gets it. 0 is
// given only when no recording is loaded, because load refuses a file without a clock line.
int64_t first_clock()
{
    for (const Item &i : g_player.items)
        if (i.kind == Item::Kind::Clock) return i.number;
    return 0;
}

// written tells a text the game wrote during the replay from one that came from the recording.
std::string settings_text(bool &written)
{
    written = g_player.settingsWritten;
    return g_player.settings;
}

// Called when the game has ended: what is left may be checks and then the end line. Anything else
// means the recorded game did more than this one. A second call, or one without a replay, does
// nothing.
void finish_playing()
{
    Player &p = g_player;
    if (!p.on) return;
    // Cleared before the tests below, so playing() is false even when one of them fails.
    p.on = false;
    for (; p.next < p.items.size(); ++p.next) {
        const Item &item = p.items[p.next];
        if (item.kind == Item::Kind::End) return;
        /* A check of the pictures after the last moment is not made: the windows are gone. */
        if (item.kind != Item::Kind::Check)
            fail(item.line, "the game ended before this line: the recording was changed, or made by another "
                            "version of the game");
    }
    fail(line_after(), "the recording stops here without its end: it was cut short, or the game was stopped");
}

void stop_playing() { g_player.on = false; }

// Stops the game's activity but leaves its windows in place: no timers, posted messages or input
// remain, and each window is disabled, with no focus, active window or capture.
void halt_program()
{
    wm::State &s = wm::state();
    s.timers.clear();
    s.posted.clear();
    s.input.clear();
    s.held.clear();
    for (HWND h : s.zOrder)
        if (wm::Window *w = wm::get(h)) w->enabled = false;
    s.focus = s.active = s.captureChild = nullptr;
}

std::string describe(const std::string &path, const Failed &failed)
{
    return path + (failed.line > 0 ? ": line " + std::to_string(failed.line) : std::string()) + ": " + failed.why;
}

void reset()
{
    g_insteadOfThrowing = nullptr;
    // Closes without an end line, so a recording dropped this way counts as cut short;
    // finish_recording is the way to complete one.
    if (g_recorder.file != nullptr) std::fclose(g_recorder.file);
    g_recorder = Recorder{};
    g_player = Player{};
    // The numbering starts at 1 again; ids left from an earlier run would shift the windows of the
    // next one.
    natives().clear();
}

} // namespace plat::recording
