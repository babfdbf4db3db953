/*
 * DESCRIPTION: The replay driver's script reader and state printer. The program
 * runs its own message loop; whenever that loop waits with nothing due, the
 * headless backend calls the idle hook below, which takes script lines until one
 * of them gives the program something to do (input, or the clock moved on).
 * Lines that only look (state, screenshot) are answered at once. A line it
 * cannot read (an unknown word, a number out of its range, text left over, a
 * line longer than kMaxLine) stops the run with exit status 2 and a message
 * naming the line; a line that cannot be carried out (a screenshot that cannot
 * be written) stops it with status 1. The state line is UTF-8 JSON: the
 * layer's Windows-1252 texts are converted. With checkPictures, a picture
 * check that fails after a line stops the run with exit status 3 and a message
 * saying what differs.
 */
#include "tools/replay/replay.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/gemlift.h"
#include "highscor/highscor.h"
#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/codepage.h"
#include "platform/internal/recording.h"
#include "platform/program.h"
#include "platform/recording.h"
#include "platform/testing/checks.h"
#include "platform/testing/headless.h"
#include "tools/replay/regular_file.h"
#include "tools/replay/sha256.h"
#include "tools/replay/verdict.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

namespace {

/* A line the driver cannot read: reported with its number, exit status 2. */
struct BadLine {
    int number;
    std::string text;
    std::string why;
};

/* A line the driver read but could not carry out (a picture that cannot be
   written): reported with its number, exit status 1, so that no test passes
   without what it asked for. */
struct FailedLine {
    int number;
    std::string why;
};

/* A picture check that failed after a line: status 3. */
struct PictureFault {
    int number;
    std::string text;
    std::string what;
};

/* The longest script line read: far longer than any line means, short enough
   that an endless one (a binary file, /dev/zero) is refused at once. */
constexpr size_t kMaxLine = 4096;
/* How much of a bad line its message shows. */
constexpr size_t kShownBytes = 80;

/* The ranges of the numbers a line takes: positions are the program's 16-bit
   client coordinates, a command is a 16-bit menu identifier. */
struct Range {
    long long low, high;
};
constexpr Range kCoordinate = {-32768, 32767};
constexpr Range kCommand = {0, 65535};
constexpr Range kTicks = {0, 100000000};   /* about 64 days of timer ticks */
constexpr Range kWaitMs = {0, 2147483647}; /* about 24 days */
/* Recording: the least time between two inputs, a 1000 Hz mouse's. */
constexpr uint64_t kInputGapUs = 1000;

/* A bad line as its message shows it: its first kShownBytes bytes, with every
   byte that is not printable ASCII written as \xNN. */
std::string shown(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (text.size() > kShownBytes) out += "...";
    return out;
}

struct KeyStroke {
    int vk = 0;
    unsigned mods = 0;
};

std::optional<KeyStroke> parse_key(std::string name)
{
    KeyStroke k;
    if (name.rfind("Alt+", 0) == 0) {
        k.mods |= plat::kModAlt;
        name = name.substr(4);
    }
    if (name.rfind("Shift+", 0) == 0) {
        k.mods |= plat::kModShift;
        name = name.substr(6);
    }
    struct Named {
        const char *name;
        int vk;
    };
    static const Named named[] = {
        {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE}, {"Tab", VK_TAB},        {"Space", VK_SPACE},
        {"Up", VK_UP},        {"Down", VK_DOWN},  {"Left", VK_LEFT},      {"Right", VK_RIGHT},
        {"Home", VK_HOME},    {"End", VK_END},    {"Backspace", VK_BACK}, {"Delete", VK_DELETE},
    };
    for (const Named &n : named) {
        if (name == n.name) {
            k.vk = n.vk;
            return k;
        }
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 12) {
            k.vk = VK_F1 + n - 1;
            return k;
        }
        return std::nullopt;
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        k.vk = std::toupper(static_cast<unsigned char>(name[0]));
        return k;
    }
    return std::nullopt;
}

/* Every character of Windows-1252 is in the Basic Multilingual Plane. */
void append_utf8(std::string &out, uint32_t cp);

/* A JSON string of the layer's Windows-1252 text, in UTF-8. */
std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x80) {
            append_utf8(out, plat::cp::unicode_of(c));
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

void append_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string objects_json()
{
    plat::headless::ObjectCounts c = plat::headless::object_counts();
    std::ostringstream o;
    o << "{\"dc\": " << c.dc << ", \"bitmap\": " << c.bitmap << ", \"brush\": " << c.brush << ", \"pen\": " << c.pen
      << ", \"region\": " << c.region << "}";
    return o.str();
}

std::string state_json()
{
    HWND main = plat::headless::main_window();
    std::ostringstream o;
    o << "{\"clockMs\": " << plat::headless::now_us() / 1000 << ", \"lives\": " << lives << ", \"level\": " << level
      << ", \"score\": " << score << ", \"bonusScore\": " << bonusScore << ", \"jewelsLeft\": " << jewelsLeft
      << ", \"guardCount\": " << guardCount << ", \"playing\": " << playing << ", \"inTimer\": " << inTimer
      << ", \"player\": [" << player.x << ", " << player.y << "], \"guards\": [";
    for (int i = 0; i < MAXGUARDS; ++i) {
        const GUARD &g = guard[i];
        o << (i ? ", " : "") << "[" << g.x << ", " << g.y << ", " << g.speedX << ", " << g.speedY << ", " << g.dirX
          << ", " << g.dirY << "]";
    }
    o << "], \"jewels\": [";
    for (int i = 0; i < MAXJEWELS; ++i) {
        const JEWEL &j = jewel[i];
        o << (i ? ", " : "") << "[" << j.x << ", " << j.y << ", " << j.present << "]";
    }
    bool timerRuns = main != nullptr && plat::headless::timer_due_us(main, timer).has_value();
    o << "], \"timer\": " << (timerRuns ? "true" : "false")
      << ", \"cursor\": " << json_string(plat::headless::cursor_name())
      << ", \"beeps\": " << plat::headless::beep_count() << ", \"objects\": " << objects_json() << ", \"windows\": [";
    bool first = true;
    for (const plat::headless::WindowInfo &w : plat::headless::windows()) {
        o << (first ? "" : ", ") << "{\"title\": " << json_string(w.title) << ", \"kind\": " << json_string(w.kind)
          << ", \"focus\": " << (w.focus ? "true" : "false") << ", \"enabled\": " << (w.enabled ? "true" : "false")
          << ", \"texts\": [";
        for (size_t t = 0; t < w.texts.size(); ++t) o << (t ? ", " : "") << json_string(w.texts[t]);
        o << "]}";
        first = false;
    }
    o << "]}";
    return o.str();
}

/* The script and where the driver stands in it. */
class Driver {
public:
    Driver(std::istream &script, std::ostream &out, std::ostream &err, bool checkPictures, bool byKeys)
        : script_(script), out_(out), err_(err), checkPictures_(checkPictures), byKeys_(byKeys)
    {}

    /* The idle hook: true when the program has something to do, false at the end. */
    bool idle(uint64_t deadline)
    {
        bool more = take(deadline);
        acted_ = acted_ || more;
        return more;
    }

    /* Lines left when the program ended (comments and blank lines do not count). */
    int leftover()
    {
        int n = 0;
        std::string line;
        while (next_line(line)) ++n;
        return n;
    }

private:
    /* What the program does next, from the script. */
    bool take(uint64_t deadline)
    {
        for (;;) {
            if (target_) {
                if (deadline <= *target_) {
                    /* A timer falls due on the way: deliver it first. */
                    if (deadline > plat::headless::now_us()) plat::headless::set_now_us(deadline);
                    return true;
                }
                if (*target_ > plat::headless::now_us()) plat::headless::set_now_us(*target_);
                target_.reset();
                return true;
            }
            if (!inputs_.empty()) {
                /* Recording: an input a moment, a millisecond after the one
                   before at the least, as a person's hand gives them. */
                const uint64_t now = plat::headless::now_us();
                if (now < nextInputUs_) {
                    target_ = nextInputUs_;
                    continue;
                }
                inputs_.front()();
                inputs_.pop_front();
                nextInputUs_ = now + kInputGapUs;
                return true;
            }
            if (ticksLeft_ > 0) {
                --ticksLeft_;
                HWND main = plat::headless::main_window();
                std::optional<uint64_t> due = main ? plat::headless::timer_due_us(main, timer) : std::nullopt;
                if (!due) {
                    ticksLeft_ = 0; /* the game timer is stopped: nothing happens */
                    continue;
                }
                target_ = *due;
                continue;
            }
            /* The program waits with nothing left of the last line: what it
               shows now has settled. */
            check_pictures();
            std::string line;
            if (!next_line(line)) return false;
            if (execute(line)) return true;
        }
    }

    void check_pictures()
    {
        if (!checkPictures_ || !acted_) return;
        acted_ = false;
        std::string fault = plat::checks::pictures();
        if (!fault.empty()) throw PictureFault{number_, lineText_, fault};
    }

    /* One line of the script without its end, at most kMaxLine bytes; false at
       the end of the script. A byte-order mark before the first line is skipped. */
    bool read_line(std::string &raw)
    {
        raw.clear();
        bool any = false;
        for (int c; (c = script_.get()) != std::char_traits<char>::eof();) {
            any = true;
            if (c == '\n') break;
            if (raw.size() == kMaxLine) {
                ++number_;
                lineText_ = raw;
                bad("longer than " + std::to_string(kMaxLine) + " bytes");
            }
            raw += char(c);
        }
        if (script_.bad()) throw BadLine{number_ + 1, "", "cannot read the script"};
        if (!any) return false;
        if (number_ == 0 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        return true;
    }

    bool next_line(std::string &line)
    {
        std::string raw;
        while (read_line(raw)) {
            ++number_;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            std::string text = raw;
            size_t hash = text.find('#');
            /* `type` takes the rest of the line literally, '#' included. */
            size_t start = text.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            const bool typed = text.compare(start, 5, "type ") == 0;
            if (!typed && hash != std::string::npos) text.erase(hash);
            /* `type` keeps its trailing spaces: they are typed too. */
            size_t end = typed ? text.size() - 1 : text.find_last_not_of(" \t");
            if (end == std::string::npos) continue;
            line = text.substr(start, end - start + 1);
            lineText_ = raw;
            return true;
        }
        return false;
    }

    [[noreturn]] void bad(const std::string &why) { throw BadLine{number_, lineText_, why}; }

    /* An input of the user: given now (true: the program has something to
       do), or, recording, queued to come at its own moment. */
    bool input(std::function<void()> give)
    {
        if (byKeys_) {
            inputs_.push_back(std::move(give));
            return false;
        }
        give();
        return true;
    }

    /* A whole decimal number within a range (the word is the next one of the line). */
    static std::optional<long long> parse_number(const std::string &word, Range range)
    {
        const char *first = word.data(), *last = word.data() + word.size();
        if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
        long long v = 0;
        auto [end, ec] = std::from_chars(first, last, v);
        if (ec != std::errc() || end != last || v < range.low || v > range.high) return std::nullopt;
        return v;
    }

    long long number_arg(std::istringstream &in, const char *what, Range range)
    {
        std::string word;
        if (!(in >> word)) bad(std::string("missing ") + what);
        std::optional<long long> v = parse_number(word, range);
        if (!v)
            bad(std::string(what) + " is not a whole number from " + std::to_string(range.low) + " to " +
                std::to_string(range.high));
        return *v;
    }

    void no_more(std::istringstream &in)
    {
        std::string extra;
        if (in >> extra) bad("text after the line's arguments");
    }

    /* Runs one line; true when the program now has something to do. */
    bool execute(const std::string &line)
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "move") {
            int x = int(number_arg(in, "X", kCoordinate)), y = int(number_arg(in, "Y", kCoordinate));
            no_more(in);
            return input([x, y] {
                if (HWND main = plat::headless::main_window()) plat::headless::mouse_move(main, x, y);
            });
        }
        if (verb == "tick") {
            long long n = 1;
            std::string word;
            if (in >> word) {
                std::optional<long long> count = parse_number(word, kTicks);
                if (!count)
                    bad("N is not a count from " + std::to_string(kTicks.low) + " to " + std::to_string(kTicks.high));
                n = *count;
            }
            no_more(in);
            ticksLeft_ = n;
            return false;
        }
        if (verb == "wait") {
            long long ms = number_arg(in, "MS", kWaitMs);
            no_more(in);
            target_ = plat::headless::now_us() + uint64_t(ms) * 1000u;
            return false;
        }
        if (verb == "hold") {
            /* The desktop holds the program (a window dragged, the machine
               busy): the clock moves on without it, and the timer fires late. */
            long long ms = number_arg(in, "MS", kWaitMs);
            no_more(in);
            plat::headless::hold_us(uint64_t(ms) * 1000u);
            return true;
        }
        if (verb == "key") {
            std::string name;
            if (!(in >> name)) bad("missing key name");
            no_more(in);
            std::optional<KeyStroke> k = parse_key(name);
            if (!k) bad("unknown key name");
            return input([k] { plat::headless::key(k->vk, k->mods); });
        }
        if (verb == "type") {
            std::string text = line.size() > 5 ? line.substr(5) : "";
            if (!byKeys_) {
                plat::headless::type_text(text);
                return true;
            }
            /* Recording: a character a moment, as a hand types them. */
            for (size_t at = 0; at < text.size();) {
                size_t next = at + 1;
                while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
                inputs_.push_back([c = text.substr(at, next - at)] { plat::headless::type_text(c); });
                at = next;
            }
            return false;
        }
        if (verb == "click") {
            int x = int(number_arg(in, "X", kCoordinate)), y = int(number_arg(in, "Y", kCoordinate));
            no_more(in);
            return input([x, y] {
                HWND target = plat::headless::focus_window();
                if (!target) target = plat::headless::main_window();
                if (target) plat::headless::click(target, x, y);
            });
        }
        if (verb == "area") {
            /* The visible part of the screen (a browser's canvas), in screen
               pixels: boxes opening from now on are kept inside it. */
            long long r[4];
            for (long long &v : r) v = number_arg(in, "LEFT TOP RIGHT BOTTOM", kCoordinate);
            no_more(in);
            plat::headless::set_work_area(RECT{LONG(r[0]), LONG(r[1]), LONG(r[2]), LONG(r[3])});
            return false;
        }
        if (verb == "leave") {
            no_more(in);
            return input([] { plat::headless::mouse_leave(); });
        }
        if (verb == "focus") {
            std::string how;
            in >> how;
            no_more(in);
            if (how != "out" && how != "in") bad("focus takes in or out");
            return input([in = how == "in"] { plat::headless::desktop_focus(in); });
        }
        if (verb == "command") {
            long long id = number_arg(in, "ID", kCommand);
            no_more(in);
            if (byKeys_) {
                /* Recorded: chosen as a user at the keyboard chooses it, so
                   that the recording holds it. */
                std::vector<int> keys = plat::headless::menu_keys(UINT(id));
                if (keys.empty()) bad("the menu holds no command " + std::to_string(id));
                for (int vk : keys) inputs_.push_back([vk] { plat::headless::key(vk, 0); });
                return false;
            }
            HWND main = plat::headless::main_window();
            if (main) PostMessage(main, WM_COMMAND, WPARAM(id), 0);
            return true;
        }
        if (verb == "expose") {
            /* Another window covered the main window and went away. */
            no_more(in);
            return input([] {
                if (HWND main = plat::headless::main_window()) plat::headless::desktop_expose(main);
            });
        }
        if (verb == "refresh") {
            /* The desktop shows the windows again whole (a resize, fullscreen). */
            no_more(in);
            return input([] { plat::headless::desktop_refresh(); });
        }
        if (verb == "state") {
            no_more(in);
            out_ << state_json() << std::endl;
            return false;
        }
        if (verb == "screenshot") {
            std::string file, which;
            if (!(in >> file)) bad("missing file name");
            in >> which;
            no_more(in);
            if (!which.empty() && which != "main" && which != "screen") bad("screenshot takes FILE [main|screen]");
            HWND w = which == "main" ? plat::headless::main_window() : plat::headless::focus_window();
            if (!w) w = plat::headless::main_window();
            bool written = which == "screen"
                               ? plat::headless::write_png(file, plat::headless::screen_pixels())
                               : w != nullptr && plat::headless::write_png(file, plat::headless::client_pixels(w));
            if (!written) throw FailedLine{number_, "cannot write " + file};
            return false;
        }
        bad("unknown command");
    }

    std::istream &script_;
    std::ostream &out_;
    std::ostream &err_;
    int number_ = 0;
    std::string lineText_;
    std::optional<uint64_t> target_;
    long long ticksLeft_ = 0;
    bool checkPictures_ = false;
    /* Recording: commands are chosen from the menu by keys, and each input is
       a moment of its own, kInputGapUs after the one before at the least. */
    bool byKeys_ = false;
    std::deque<std::function<void()>> inputs_;
    uint64_t nextInputUs_ = 0;
    bool acted_ = true; /* the program did something since the last check (it started) */
};

} // namespace

int run(std::istream &script, std::ostream &out, std::ostream &err, const Options &options)
{
    plat::headless::Options ho;
    std::string dir = options.dir.empty() ? "." : options.dir;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    ho.modulePath = dir + "/gemlift";
    ho.calendarSeconds = options.clock;
    ho.keepPresented = options.checkPictures;
    plat::headless::install(ho);

    const bool recorded = !options.record.empty();
    if (recorded) {
        std::string why;
        if (!plat::recording::start_recording(options.record, options.version, why)) {
            err << "gemlift-replay: cannot write the recording " << options.record << ": " << why << "\n";
            return 2;
        }
    }
    Driver driver(script, out, err, options.checkPictures, recorded);
    plat::headless::set_idle_hook([&driver](uint64_t deadline) { return driver.idle(deadline); });

    int status = 0;
    bool ended = false; /* the program ended by itself */
    try {
        int code = plat::run_program();
        ended = true;
        out << "{\"exit\": " << code << ", \"objects\": " << objects_json() << "}" << std::endl;
        int left = driver.leftover();
        if (left > 0) err << "gemlift-replay: the program ended; " << left << " script line(s) left over\n";
    } catch (const plat::headless::ScriptEnded &) {
        status = 0;
        if (recorded) {
            err << "gemlift-replay: the script ended before the game did: " << options.record
                << " stops there, without its end\n";
            status = 1;
        }
    } catch (const BadLine &b) {
        err << "gemlift-replay: line " << b.number << ": " << b.why << ": " << shown(b.text) << "\n";
        status = 2;
    } catch (const FailedLine &f) {
        err << "gemlift-replay: line " << f.number << ": " << f.why << "\n";
        status = 1;
    } catch (const PictureFault &f) {
        err << "gemlift-replay: the pictures are wrong "
            << (f.number == 0 ? std::string("after the start")
                              : "after line " + std::to_string(f.number) + ": " + shown(f.text))
            << "\n"
            << f.what;
        status = 3;
    }
    plat::headless::set_idle_hook(nullptr);
    if (recorded) {
        /* A game that goes on has no end: a replay says it was cut short there. */
        if (!ended) plat::recording::abandon_recording();
        std::string why;
        if (!plat::recording::finish_recording(why)) {
            err << "gemlift-replay: the recording " << options.record << " is not whole: " << why << "\n";
            if (status == 0) status = 1;
        }
        plat::recording::reset();
    }
    return status;
}

std::string json_text(const std::string &cp1252) { return json_string(cp1252); }

} // namespace replay

/* ------------------------------------------------------------------------ */
/* Recordings                                                               */
/* ------------------------------------------------------------------------ */

namespace replay {

bool is_recording(const std::string &path)
{
    /* Only the first bytes of a regular file, opened without waiting: a
       script may be endless (a pipe, /dev/zero), or a pipe with no writer. */
    static const std::string mark = "gemlift-recording ";
    const int fd = open_regular_file(path);
    if (fd < 0) return false;
    std::string first(mark.size(), '\0');
    const bool is = ::read(fd, first.data(), first.size()) == ssize_t(first.size()) && first == mark;
    ::close(fd);
    return is;
}

namespace {

/* The settings the replay left, into a file made new: never over a file or a
   link (even one that leads nowhere) someone left at its name. */
bool write_new_file(const std::string &path, const std::string &text, std::string &why)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int run_recording(const std::string &path, std::ostream &out, std::ostream &err, const RecordingOptions &options)
{
    std::string dir = options.dir.empty() ? "." : options.dir;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::string settingsFile = dir + "/" + INI_NAME;
    struct stat st {};
    if (options.keepSettings && ::lstat(settingsFile.c_str(), &st) == 0) {
        /* Never over a player's table, nor through a link: the replay's own
           starts from the recording. */
        err << "gemlift-replay: " << settingsFile
            << " exists: a replay keeps the table it ends with only in a folder without one\n";
        return 2;
    }
    /* What was verified is what the hash names: the file as it was before
       is the file hashed after. */
    struct stat before {};
    const bool statted = options.verify && ::stat(path.c_str(), &before) == 0;
    plat::headless::Options ho;
    ho.modulePath = dir + "/gemlift";
    plat::headless::install(ho);

    /* What the verdict and the last picture need, looked at whenever the game waits. */
    Verdict verdict;
    plat::Surface last;
    plat::recording::PlayOptions po;
    po.version = options.version;
    po.onIdle = [&] {
        verdict.idle();
        if (!options.lastPicture.empty())
            if (HWND main = plat::headless::main_window()) last = plat::headless::client_pixels(main);
    };
    int status = 0;
    try {
        plat::recording::load(path, po);
        plat::run_program();
        plat::recording::finish_playing();
    } catch (const plat::recording::Failed &failed) {
        plat::recording::stop_playing();
        err << "gemlift-replay: " << plat::recording::describe(path, failed) << "\n";
        status = 2;
    }
    bool written = false;
    const std::string settings = plat::recording::settings_text(written);
    std::string why;
    if (status == 0 && options.keepSettings && written && !write_new_file(settingsFile, settings, why)) {
        err << "gemlift-replay: cannot write " << settingsFile << ": " << why << "\n";
        status = 1;
    }
    if (status == 0 && !options.lastPicture.empty() && !plat::headless::write_png(options.lastPicture, last)) {
        err << "gemlift-replay: cannot write " << options.lastPicture << "\n";
        status = 1;
    }
    if (status == 0 && options.verify) {
        std::string hash;
        struct stat after {};
        const bool same = statted && sha256_of_file(path, hash) && ::stat(path.c_str(), &after) == 0 &&
                          after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
                          after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                          after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
        if (!same) {
            err << "gemlift-replay: " << path << ": the file changed while it was verified\n";
            status = 2;
        } else {
            out << verdict.json(plat::recording::summary(), hash) << std::endl;
        }
    }
    plat::recording::reset();
    return status;
}

} // namespace replay
