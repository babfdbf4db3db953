/*
 * DESCRIPTION: The lines of a recording (recording_lines.h): their text, their
 * reading, the hashes of the lines and the pictures, and the numbering of the
 * windows a run made.
 */
#include "platform/user/recording_lines.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/user/user_internal.h"

namespace plat::recording {

/* ------------------------------------------------------------------------ */
/* Text                                                                     */
/* ------------------------------------------------------------------------ */

std::string quoted(std::string_view bytes)
{
    // Only printable ASCII passes through as it is; a quote, a backslash, a control byte or a byte
    // from 0x7f up becomes \xNN. The result therefore never holds a line break or a bare inner
    // quote, which words() and unquoted() rely on. For example a"b comes out as "a\x22b".
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += char(c);
        } else {
            // c is unsigned, so a high byte such as 0xE9 prints as exactly two digits; a signed
            // char would be widened to a negative int and print eight.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

// The inverse of quoted(), and strict about escapes: \x with two hex digits is the only form
// taken, and a bare quote inside or a missing outer quote gives nullopt.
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
        // The escape takes s[i] to s[i + 3] and the closing quote must still follow, so i + 4 has
        // to be a valid index. In "\x41" with its quotes (6 characters) i is 1 and 5 is the last
        // index, which passes.
        if (i + 4 >= s.size() || s[i + 1] != 'x') return std::nullopt;
        unsigned v = 0;
        auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 4, v, 16);
        // The end is compared as well, because from_chars stops without an error after one good
        // digit, as in \x4g.
        if (ec != std::errc() || end != s.data() + i + 4) return std::nullopt;
        out += char(v);
        // Three more characters are stepped over here and the loop's ++i takes the fourth.
        i += 3;
    }
    return out;
}

std::string millis(uint64_t us)
{
    // The remainder is padded to three digits so that it reads as a decimal fraction: 5 us is
    // 0.005 and 1234567 us is 1234.567. parse_millis gets the exact microseconds back.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", (unsigned long long)(us / 1000), (unsigned long long)(us % 1000));
    return buf;
}

std::optional<uint64_t> parse_millis(std::string_view s)
{
    size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot), part = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    // Digits are needed on both sides of a dot, so "12." and ".5" are refused while "12" is fine.
    // Twelve digits at most keep ms * 1000 far inside 64 bits, and three decimals are whole
    // microseconds.
    if (whole.empty() || whole.size() > 12 || (dot != std::string_view::npos && (part.empty() || part.size() > 3)))
        return std::nullopt;
    auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // With digits alone and the lengths bounded, the from_chars calls below cannot fail, so their
    // results are not looked at.
    if (!digits(whole) || !digits(part)) return std::nullopt;
    uint64_t ms = 0, frac = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), ms);
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), frac);
    // Scales a short fraction up to microseconds: "12.5" gives frac 5, then 50, then 500, and the
    // result is 12500.
    for (size_t i = part.size(); i < 3; ++i) frac *= 10;
    return ms * 1000 + frac;
}

std::string hex(uint64_t v)
{
    // Zero-padded to 16 digits, since parse_line refuses a hash word of any other length.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

namespace {

// The whole of s must be the number, with low and high both allowed. A leading minus is taken, a
// plus sign or a space is not, and a value too large for long long fails through ec.
std::optional<long long> parse_int(std::string_view s, long long low, long long high)
{
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return std::nullopt;
    return v;
}

/* The words of a line; a quoted string is one word, to its closing quote. */
std::vector<std::string_view> words(std::string_view line)
{
    // Only spaces separate words. Each word is a view into the line, so the line must outlive the
    // result, and a quoted word keeps its quotes for unquoted() to check.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        size_t start = i;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            // Skipping a backslash pair can carry i past the end, so it is clamped here. A string
            // that is never closed becomes a word running to the end of the line, and unquoted()
            // then refuses it.
            i = std::min(i + 1, line.size());
        } else {
            while (i < line.size() && line[i] != ' ') ++i;
        }
        out.push_back(line.substr(start, i - start));
        if (out.size() > 8) break; /* more than any line takes: told by the count */
    }
    return out;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Hashes                                                                   */
/* ------------------------------------------------------------------------ */

uint64_t chained(uint64_t chain, std::string_view line)
{
    for (unsigned char c : line) {
        chain ^= c;
        chain *= 1099511628211ull;
    }
    // The line's end is hashed too, so where lines break matters: "ab" then "c" gives another
    // chain than "a" then "bc". The caller passes the result back in as chain for the next line.
    chain ^= '\n';
    return chain * 1099511628211ull;
}

namespace {

/* The first version's hash: FNV-1a a byte at a time. */
struct ByteHash {
    uint64_t h = 1469598103934665603ull;
    void mix(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            // Bytes are taken from the lowest up by shifting, not from memory, so the hash is the
            // same whatever the machine's byte order.
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    void mix_pixels(const std::vector<uint32_t> &pixels)
    {
        for (uint32_t p : pixels) mix(p);
    }
    uint64_t value() const { return h; }
};

/* The second's: four lanes of a multiply and rotate over pairs of pixels, so
   that a check costs a small part of what replaying the second before it does
   (a check is made every second of a game that is verified in a fraction of
   one). Not a cryptographic hash: a check finds damage, not forgery. */
struct LaneHash {
    static constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    // The lanes start from different values, so the same pixels falling in another lane leave a
    // different state. They carry on from one window to the next and are folded together only in
    // value().
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    static uint64_t step(uint64_t h, uint64_t v)
    {
        // Multiplying by an odd number loses nothing but carries changes only towards the high
        // bits; the rotation brings those back down for the next multiply.
        h = (h ^ v) * kPrime;
        return (h << 31) | (h >> 33);
    }
    void mix(uint32_t v) { lane[0] = step(lane[0], v); }
    void mix_pixels(const std::vector<uint32_t> &pixels)
    {
        const uint32_t *p = pixels.data();
        size_t n = pixels.size(), i = 0;
        auto pair = [p](size_t at) { return uint64_t(p[at]) | uint64_t(p[at + 1]) << 32; };
        // Each round takes eight pixels, two to a lane, and no lane waits for another's result.
        for (; i + 8 <= n; i += 8) {
            lane[0] = step(lane[0], pair(i));
            lane[1] = step(lane[1], pair(i + 2));
            lane[2] = step(lane[2], pair(i + 4));
            lane[3] = step(lane[3], pair(i + 6));
        }
        // Up to seven pixels are left, one to a step. i is a multiple of 8 here, so they go to
        // lanes 0, 1, 2, 3, 0 and so on: of 11 pixels, the last three go to lanes 0, 1 and 2.
        for (; i < n; ++i) lane[i % 4] = step(lane[i % 4], p[i]);
    }
    uint64_t value() const
    {
        uint64_t h = lane[0];
        for (int i = 1; i < 4; ++i) h = step(h, lane[i]);
        return h ^ (h >> 29);
    }
};

// The hash comes by value, so each call starts afresh. Windows are taken in creation order, not
// stacking order, so raising a window alone does not change the result.
template <typename Hash> uint64_t hash_pictures(Hash hash)
{
    for (HWND hwnd : wm::state().creation) {
        const wm::Window *w = wm::get(hwnd);
        if (w == nullptr || !w->is_top_level() || !w->visible || w->surface == nullptr) continue;
        // The size goes in before the pixels, so that a 2 by 3 and a 3 by 2 surface with the same
        // pixels differ.
        hash.mix(uint32_t(w->surface->width));
        hash.mix(uint32_t(w->surface->height));
        hash.mix_pixels(w->surface->pixels);
    }
    const wm::State &s = wm::state();
    if (const wm::Window *main = wm::get(s.mainWindow); main != nullptr && s.pointerInside) {
        // The pointer counts relative to the main window's surface, so the hash does not depend on
        // where that window lies on the screen. A negative offset simply wraps to unsigned.
        POINT origin = wm::surface_origin_on_screen(*main);
        hash.mix(uint32_t(s.cursorScreen.x - origin.x));
        hash.mix(uint32_t(s.cursorScreen.y - origin.y));
    }
    return hash.value();
}

} // namespace

// Any version but 1 gets the lane hash. Hashes compare only within one version, so a change to
// either struct breaks agreement with the hashes it gave before.
uint64_t pictures_hash(int version) { return version == 1 ? hash_pictures(ByteHash{}) : hash_pictures(LaneHash{}); }

/* ------------------------------------------------------------------------ */
/* The windows of a run                                                     */
/* ------------------------------------------------------------------------ */

namespace {

// A window's serial is its place in this list plus one. Entries are only appended until
// forget_windows empties the list, so a serial keeps its meaning through a run.
std::vector<NativeId> &natives()
{
    static std::vector<NativeId> list;
    return list;
}

} // namespace

void window_created(NativeId native) { natives().push_back(native); }

// 0 stands for no window and -1 for one that was never numbered; event_line writes the first as @0
// and drops events of the second.
int serial_of(NativeId id)
{
    if (id == 0) return 0;
    auto &list = natives();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == id) return int(i + 1);
    return -1;
}

// The way back from serial_of. Serial 0 and serials past the last window both give 0, which
// to_native reads as a failure when a window was asked for.
NativeId native_of(uint32_t serial) { return serial == 0 || serial > natives().size() ? 0 : natives()[serial - 1]; }

size_t window_count() { return natives().size(); }

void forget_windows() { natives().clear(); }

/* ------------------------------------------------------------------------ */
/* Lines                                                                    */
/* ------------------------------------------------------------------------ */

namespace {

/* Positions as far as any line takes them: far beyond a screen, inside an int. */
constexpr long long kFarthest = 1000000;
/* The longest text of one event: far more than a keyboard types at once, and
   its line, escaped, still short. */
constexpr size_t kMaxText = 1000;

} // namespace

// An empty string means the event is not to be written. The limits here match those parse_line
// checks, so the two must change together. Button 1 pressed at 10, 20 in the first window gives
// "down 1 10 20 @1"; key and text lines carry no window.
std::string event_line(const Event &e)
{
    const int serial = serial_of(e.window);
    if (serial < 0) return ""; /* a window the layer does not know takes nothing */
    std::string at = " @" + std::to_string(serial);
    auto clamp = [](int v) { return std::to_string(std::clamp<long long>(v, -kFarthest, kFarthest)); };
    auto xy = [&] { return clamp(e.x) + " " + clamp(e.y); };
    /* What no line can hold (a button or key past the ones the layer knows)
       the game never takes either. */
    const bool button = e.button >= 1 && e.button <= 5, key = e.key >= 0 && e.key <= 255;
    switch (e.kind) {
    case EventKind::MouseMove: return "move " + xy() + at;
    case EventKind::ButtonDown: return button ? "down " + std::to_string(e.button) + " " + xy() + at : "";
    case EventKind::ButtonUp: return button ? "up " + std::to_string(e.button) + " " + xy() + at : "";
    case EventKind::KeyDown: return key ? "keydown " + std::to_string(e.key) + " " + std::to_string(e.mods & 7u) : "";
    case EventKind::KeyUp: return key ? "keyup " + std::to_string(e.key) + " " + std::to_string(e.mods & 7u) : "";
    case EventKind::Text: return e.text.empty() || e.text.size() > kMaxText ? "" : "text " + quoted(e.text);
    case EventKind::FocusIn: return "focusin" + at;
    case EventKind::FocusOut: return "focusout" + at;
    case EventKind::Close: return "close" + at;
    case EventKind::Leave: return "leave" + at;
    case EventKind::Expose: return "expose" + at;
    case EventKind::Refresh: return "refresh" + at;
    }
    return "";
}

// A serial of 0 leaves the event's window as it was. Otherwise the window must already have been
// numbered by window_created, or the result is false and out must not be used.
bool to_native(const Recorded &r, Event &out)
{
    out = r.event;
    if (r.windowSerial == 0) return true;
    out.window = native_of(r.windowSerial);
    return out.window != 0;
}

// On false, why holds the reason and line may be partly filled. The helpers below note an error
// and return 0 or an empty text instead of leaving, so one line is read straight through.
bool parse_line(std::string_view text, Line &line, std::string &why)
{
    line = Line{};
    const std::vector<std::string_view> w = words(text);
    if (w.empty()) {
        why = "an empty line";
        return false;
    }
    bool ok = true;
    // Only the first reason is kept; later ones often just follow from it.
    auto bad = [&](const std::string &reason) {
        if (ok) why = reason;
        ok = false;
    };
    // Has to succeed before the arguments are read, because the helpers index w without checking.
    auto count = [&](size_t n) {
        if (w.size() != n) bad("this line takes " + std::to_string(n - 1) + " argument(s)");
        return w.size() == n;
    };
    auto integer = [&](size_t i, long long low, long long high) -> long long {
        auto v = parse_int(w[i], low, high);
        if (!v)
            bad("'" + std::string(w[i].substr(0, 40)) + "' is not a whole number from " + std::to_string(low) + " to " +
                std::to_string(high));
        return v.value_or(0);
    };
    auto window = [&](size_t i) -> uint32_t {
        auto v = w[i].size() >= 2 && w[i][0] == '@' ? parse_int(w[i].substr(1), 0, 1000000) : std::nullopt;
        if (!v) bad("a window is written @N");
        return uint32_t(v.value_or(0));
    };
    auto time = [&](size_t i) -> uint64_t {
        auto d = parse_millis(w[i]);
        if (!d) bad("'" + std::string(w[i].substr(0, 40)) + "' is not a time in milliseconds (up to three decimals)");
        return d.value_or(0);
    };
    auto text_of = [&](size_t i, const char *what) {
        auto t = unquoted(w[i]);
        if (!t) bad(what);
        return t.value_or(std::string());
    };
    const std::string_view verb = w[0];
    using K = Line::Kind;
    if (verb == "program") {
        line.kind = K::Program;
        if (count(2)) line.text = text_of(1, "program takes a quoted version");
    } else if (verb == "clock") {
        line.kind = K::Clock;
        if (count(2)) line.number = integer(1, -2147483648LL, 2147483647LL);
    } else if (verb == "settings") {
        line.kind = K::Settings;
        if (w.size() != 3 && w.size() != 4) {
            bad("settings takes a read's number and a text, none or failed");
        } else {
            line.number = integer(1, 1, 1LL << 40);
            // The bare words none and failed cannot be confused with a settings text that reads
            // the same, since a text still has its quotes here.
            if (w[2] == "none") {
                if (count(3)) line.how = SettingsRead::Missing;
            } else if (w[2] == "failed") {
                line.how = SettingsRead::Failed;
                if (w.size() != 4) bad("settings N failed takes a quoted reason");
                else
                    line.text = text_of(3, "settings N failed takes a quoted reason");
            } else if (count(3)) {
                line.how = SettingsRead::Read;
                line.text = text_of(2, "settings takes none, failed or a quoted text");
            }
        }
    } else if (verb == "refused") {
        line.kind = K::Refused;
        if (count(3)) {
            line.number = integer(1, 1, 1LL << 40);
            line.text = text_of(2, "refused takes a quoted reason");
        }
    } else if (verb == "area") {
        line.kind = K::Area;
        if (count(6)) {
            line.number = integer(1, 1, 1LL << 40);
            line.area = RECT{LONG(integer(2, -32768, 32767)), LONG(integer(3, -32768, 32767)),
                             LONG(integer(4, -32768, 32767)), LONG(integer(5, -32768, 32767))};
        }
    } else if (verb == "wait") {
        line.kind = K::Moment;
        if (count(2)) line.delta = time(1);
    } else if (verb == "late") {
        line.kind = K::Late;
        if (count(3)) {
            line.delta = time(1);
            line.late = time(2);
        }
    } else if (verb == "check" || verb == "end") {
        const bool check = verb == "check";
        line.kind = check ? K::Check : K::End;
        auto hex_word = [&](size_t i) {
            uint64_t v = 0;
            auto [end, ec] = std::from_chars(w[i].data(), w[i].data() + w[i].size(), v, 16);
            // The length is checked along with the digits, so shorter words are refused and the
            // value always fits 64 bits.
            if (w[i].size() != 16 || ec != std::errc() || end != w[i].data() + w[i].size())
                bad(std::string(verb) + " takes 16 hexadecimal digits");
            return v;
        };
        if (count(check ? 3 : 2)) {
            if (check) line.hash = hex_word(1);
            line.chain = hex_word(check ? 2 : 1);
        }
    } else {
        line.kind = K::Event;
        Event &e = line.event.event;
        if (verb == "move" || verb == "down" || verb == "up") {
            const bool move = verb == "move";
            if (count(move ? 4 : 5)) {
                // A button, when there is one, takes word 1 and moves the rest along: x, y and
                // window are words 1 to 3 for move and 2 to 4 for down and up.
                size_t i = 1;
                e.kind = move ? EventKind::MouseMove : verb == "down" ? EventKind::ButtonDown : EventKind::ButtonUp;
                if (!move) e.button = int(integer(i++, 1, 5));
                e.x = int(integer(i, -kFarthest, kFarthest));
                e.y = int(integer(i + 1, -kFarthest, kFarthest));
                line.event.windowSerial = window(i + 2);
            }
        } else if (verb == "keydown" || verb == "keyup") {
            e.kind = verb == "keydown" ? EventKind::KeyDown : EventKind::KeyUp;
            if (count(3)) {
                e.key = int(integer(1, 0, 255));
                e.mods = unsigned(integer(2, 0, 7));
            }
        } else if (verb == "text") {
            e.kind = EventKind::Text;
            if (count(2)) {
                e.text = text_of(1, "text takes a quoted text");
                if (ok && (e.text.empty() || e.text.size() > kMaxText))
                    bad("text takes a quoted text of 1 to " + std::to_string(kMaxText) + " bytes");
            }
        } else if (verb == "focusin" || verb == "focusout" || verb == "close" || verb == "leave" || verb == "expose" ||
                   verb == "refresh") {
            e.kind = verb == "focusin"    ? EventKind::FocusIn
                     : verb == "focusout" ? EventKind::FocusOut
                     : verb == "close"    ? EventKind::Close
                     : verb == "leave"    ? EventKind::Leave
                     : verb == "expose"   ? EventKind::Expose
                                          : EventKind::Refresh;
            // Only the form of the number is checked here; whether such a window exists is found
            // out in to_native.
            if (count(2)) line.event.windowSerial = window(1);
        } else {
            // The word comes from the input as it stands, so it is cut to 40 characters and made
            // printable before it goes into the message.
            std::string shown;
            for (char c : verb.substr(0, 40)) shown += c >= 0x20 && c < 0x7f ? c : '?';
            bad("unknown word '" + shown + "'");
        }
    }
    return ok;
}

} // namespace plat::recording
